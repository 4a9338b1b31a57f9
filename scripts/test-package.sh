#!/usr/bin/env bash
# Builds the Debian package of a configured build (default build/release),
# unpacks it into a temporary root with dpkg -x and runs the programs from
# there: veldo-cli --version and info on a sample, the thumbnailer through the
# installed .thumbnailer command line, and checks the desktop files are in
# place. Usage: scripts/test-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
src="$(pwd)"
(cd "$build" && cpack -G DEB -B "$(pwd)/package" >/dev/null)
deb="$(ls -t "$build"/package/veldo_*.deb | head -1)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
echo "package: $(basename "$deb") ($(dpkg-deb -f "$deb" Depends))"

fail() { echo "package test FAILED: $*" >&2; exit 1; }
cli="$root/usr/bin/veldo-cli"
[ -x "$cli" ] || fail "no usr/bin/veldo-cli in the package"
"$cli" --version | grep -q '^veldo-cli ' || fail "veldo-cli --version"
"$cli" info "$src/samples/wall8.mat" >"$root/info.txt" || fail "veldo-cli info"
cmp -s "$root/info.txt" <("$build/veldo-cli" info "$src/samples/wall8.mat") || fail "installed info differs from the build's"
for f in share/applications/veldo.desktop share/mime/packages/veldo.xml \
    share/icons/hicolor/scalable/apps/veldo.svg share/thumbnailers/veldo.thumbnailer; do
    [ -s "$root/usr/$f" ] || fail "missing usr/$f"
done
if [ -x "$build/veldo" ]; then [ -x "$root/usr/bin/veldo" ] || fail "no usr/bin/veldo in the package"; fi
# The thumbnailer as a file manager calls it, from the installed entry.
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/veldo.thumbnailer")"
cmd="${exec_line//%s/128}"
cmd="${cmd//%i/$src/samples/glow32.mat}"
cmd="${cmd//%o/$root/thumb.png}"
PATH="$root/usr/bin:$PATH" $cmd || fail "thumbnailer: $cmd"
[ "$(head -c 8 "$root/thumb.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "thumbnail is not a PNG"
echo "package test passed: $(dpkg-deb -c "$deb" | wc -l) entries, programs run from $root"
