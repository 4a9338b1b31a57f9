#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Veldo with warnings
# as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset release -DVELDO_WERROR=ON >/dev/null
cmake --build --preset release
ctest --preset release
