#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds Veldo with warnings
# as errors and runs every test. With "asan", the same suite runs in a build
# with AddressSanitizer and UndefinedBehaviorSanitizer. The release run also
# builds the web edition and runs its tests in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/setup-deps.sh
cmake --preset "$preset" -DVELDO_WERROR=ON >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
ctest --preset "$preset"
# The Debian package, unpacked into a temporary root and run from there; the
# web edition, built and driven in headless Chromium.
if [ "$preset" = release ]; then
    scripts/test-package.sh build/release
    scripts/test-web.sh
fi
