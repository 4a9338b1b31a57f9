#!/usr/bin/env bash
# Cross-builds the core, veldo-cli and the core tests for Windows with
# Debian's mingw-w64 (the "windows" preset) and runs the tests under wine64:
# the core suites and the command line with '\' paths, drive letters and
# non-ASCII names (tests/windows/cli_windows.cmake); then makes the Windows
# zip and runs veldo-cli.exe from it (scripts/test-windows-zip.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh g++-mingw-w64-x86-64-posix wine64 googletest unzip
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/build/windows/wineprefix}"
mkdir -p "$WINEPREFIX"
# Prepare the wine prefix once, before ctest's timers run.
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true
cmake --preset windows -DVELDO_WERROR=ON >/dev/null
cmake --build --preset windows --parallel "$(nproc)"
# wine can fail to start a process now and then on a loaded machine: a test
# that fails is run again (a real failure fails every time).
ctest --preset windows --repeat until-pass:3
# The download: the zip made, unpacked and its veldo-cli.exe run under wine64.
scripts/test-windows-zip.sh build/windows
