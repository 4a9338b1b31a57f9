#!/usr/bin/env bash
# Installs the Debian packages Veldo needs to build and test, when missing.
# Runs apt-get through sudo when not root. Extra package names may be passed.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev libcli11-dev imagemagick qt6-base-dev libspng-dev pkgconf dpkg-dev file ccache help2man bash-completion "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}" >&2
    # Another install running (another job, unattended upgrades) holds dpkg's
    # lock: wait for it, up to 20 minutes, instead of failing at once.
    lock=(-o DPkg::Lock::Timeout=1200)
    $sudo apt-get "${lock[@]}" update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
