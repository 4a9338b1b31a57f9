#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Veldo and opens a
# sample texture that ships with the project in the desktop program. Without
# a display it prints the texture's header report with veldo-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target veldo veldo-cli
sample="${1:-samples/wall8.mat}"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/release/veldo "$sample"
fi
echo "No display: the header report of $sample instead (build/release/veldo $sample shows it)." >&2
build/release/veldo-cli info "$sample"
