#!/usr/bin/env bash
# The second compiler's view: everything (core, veldo-cli, the desktop
# program, tests, benchmarks) built with clang 14 and -Wall -Wextra -Wshadow
# -Werror (the "clang" preset), then clang-tidy's bugprone-* and
# performance-* checks (.clang-tidy says which are left out and why) over the
# core: model/, colormap/, formats/, containers/. Fails on any warning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh clang clang-tidy
jobs="$(nproc)"
start=$SECONDS
cmake --preset clang -DVELDO_WERROR=ON >/dev/null
cmake --build --preset clang --parallel "$jobs"
echo "clang build: $((SECONDS - start)) s"
start=$SECONDS
run-clang-tidy -p build/clang -quiet -j "$jobs" "^$PWD/(model|colormap|formats|containers)/.*\.cpp\$"
echo "clang-tidy: $((SECONDS - start)) s"
