#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Veldo and shows the
# header report of a sample texture that ships with the project.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target veldo-cli
build/release/veldo-cli info "${1:-samples/wall8.mat}"
