#!/usr/bin/env bash
# Builds Veldo (release preset), makes its Debian package with cpack and
# installs it with apt-get (through sudo when not root): veldo, veldo-cli,
# veldo-thumbnailer, the desktop entry, icon, file types and thumbnailer entry.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G DEB -B "$(pwd)/package" >/dev/null)
deb="$(realpath "$(ls -t build/release/package/veldo_*.deb | head -1)")"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$deb"
echo "Installed $(basename "$deb"): run veldo, or open a .mat file from the file manager."
