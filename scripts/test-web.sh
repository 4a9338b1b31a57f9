#!/usr/bin/env bash
# Builds the web edition (scripts/build-web.sh) and runs its Playwright suite in
# headless Chromium against build/release/veldo-cli, which must be built.
# Extra arguments go to the suite (a name filter, --shots DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! dpkg-query -W -f='${Status}' chromium 2>/dev/null | grep -q 'install ok installed'; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: chromium" >&2
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends chromium >&2
fi
scripts/build-web.sh
node web/tests/run.mjs --cli build/release/veldo-cli --web build/web "$@"
