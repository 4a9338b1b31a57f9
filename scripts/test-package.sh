#!/usr/bin/env bash
# Builds the Debian package of a configured build (default build/release)
# and checks it with each ecosystem's own tools: lintian (no error, no
# warning), appstreamcli validate on the metainfo, desktop-file-validate on
# the desktop entry. Then it unpacks the package into a temporary root with
# dpkg -x and runs the programs from there: veldo-cli --version and info on a
# sample, the thumbnailer through the installed .thumbnailer command line,
# the manual pages and the bash completion; and it types .mat files with a
# private MIME database made from the package's file types (a texture and a
# MATLAB file must each get their own type).
# Usage: scripts/test-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
src="$(pwd)"
# The checkers, when missing (the build's own tools come from setup-deps.sh).
scripts/setup-deps.sh lintian appstream desktop-file-utils shared-mime-info libglib2.0-bin xdg-utils man-db
cmake --build "$build" >/dev/null
(cd "$build" && cpack -G DEB -B "$(pwd)/package" >/dev/null)
deb="$(ls -t "$build"/package/veldo_*.deb | head -1)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
echo "package: $(basename "$deb") ($(dpkg-deb -f "$deb" Depends))"

fail() { echo "package test FAILED: $*" >&2; exit 1; }

# Debian's checker. Errors and warnings fail; what --pedantic and the info
# tags still say is printed (the README says why each is left).
if ! lintian --fail-on error,warning --pedantic --display-info --tag-display-limit 0 "$deb" >"$root/lintian.txt" 2>&1; then
    cat "$root/lintian.txt" >&2
    fail "lintian reports errors or warnings"
fi
if [ -s "$root/lintian.txt" ]; then
    echo "lintian --pedantic --display-info (no error, no warning):"
    sed 's/^/  /' "$root/lintian.txt"
fi

cli="$root/usr/bin/veldo-cli"
[ -x "$cli" ] || fail "no usr/bin/veldo-cli in the package"
"$cli" --version | grep -q '^veldo-cli ' || fail "veldo-cli --version"
"$cli" info "$src/samples/wall8.mat" >"$root/info.txt" || fail "veldo-cli info"
cmp -s "$root/info.txt" <("$build/veldo-cli" info "$src/samples/wall8.mat") || fail "installed info differs from the build's"
for f in share/applications/veldo.desktop share/mime/packages/veldo.xml \
    share/icons/hicolor/scalable/apps/veldo.svg share/thumbnailers/veldo.thumbnailer \
    share/metainfo/com.harrowlabs.veldo.metainfo.xml share/bash-completion/completions/veldo-cli \
    share/doc/veldo/copyright share/doc/veldo/changelog.gz; do
    [ -s "$root/usr/$f" ] || fail "missing usr/$f"
done
if [ -x "$build/veldo" ]; then [ -x "$root/usr/bin/veldo" ] || fail "no usr/bin/veldo in the package"; fi
appstreamcli validate --no-net "$root/usr/share/metainfo/com.harrowlabs.veldo.metainfo.xml" >"$root/appstream.txt" 2>&1 ||
    { cat "$root/appstream.txt" >&2; fail "appstreamcli validate"; }
desktop-file-validate "$root/usr/share/applications/veldo.desktop" || fail "desktop-file-validate"

# A manual page for every program, made from its --help: veldo-cli's holds
# every subcommand's options.
for program in "$root"/usr/bin/*; do
    name="$(basename "$program")"
    page="$root/usr/share/man/man1/$name.1.gz"
    [ -s "$page" ] || fail "no manual page for $name"
    MANWIDTH=200 man -l "$page" 2>/dev/null >"$root/$name.man" || fail "man -l $page"
    grep -q "$("$program" --version | head -1)" "$root/$name.man" || fail "$name's page lacks its version"
done
for sub in $("$cli" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p'); do
    grep -q "^ *veldo-cli $sub\$" "$root/veldo-cli.man" || fail "veldo-cli's page has no section for $sub"
done
grep -q -- "--json" "$root/veldo-cli.man" || fail "veldo-cli's page lacks --json"

# The thumbnailer as a file manager calls it, from the installed entry: on a
# sample, and on a texture whose name does not say it is one.
cp "$src/samples/glow32.mat" "$root/texture-without-extension"
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/thumbnailers/veldo.thumbnailer")"
for input in "$src/samples/glow32.mat" "$root/texture-without-extension"; do
    rm -f "$root/thumb.png"
    cmd="${exec_line//%s/128}"
    cmd="${cmd//%i/$input}"
    cmd="${cmd//%o/$root/thumb.png}"
    PATH="$root/usr/bin:$PATH" $cmd || fail "thumbnailer: $cmd"
    [ "$(head -c 8 "$root/thumb.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "thumbnail of $input is not a PNG"
done

# File types, with a private MIME database: the system's own types and the
# package's, and nothing of the machine's users.
mime="$root/mime-data"
mkdir -p "$mime/mime/packages" "$root/mime-home"
cp /usr/share/mime/packages/freedesktop.org.xml "$root/usr/share/mime/packages/veldo.xml" "$mime/mime/packages/"
update-mime-database "$mime/mime" 2>/dev/null
printf 'MATLAB 5.0 MAT-file, Platform: GLNXA64, Created on: Mon Dec 14 12:00:00 2026' >"$root/measurements.mat"
head -c 100 /dev/zero >>"$root/measurements.mat"
cp "$src/samples/wall8.mat" "$root/wall8.mat"
cp "$src/samples/level.gob" "$root/level.gob"
while read -r file expected; do
    gio_type="$(XDG_DATA_DIRS="$mime" XDG_DATA_HOME="$root/mime-home" gio info -a standard::content-type "$root/$file" |
        sed -n 's/^ *standard::content-type: //p')"
    [ "$gio_type" = "$expected" ] || fail "gio types $file as '$gio_type', not $expected"
    xdg_type="$(XDG_CURRENT_DESKTOP=GNOME XDG_DATA_DIRS="$mime" XDG_DATA_HOME="$root/mime-home" xdg-mime query filetype "$root/$file")"
    [ "$xdg_type" = "$expected" ] || fail "xdg-mime types $file as '$xdg_type', not $expected"
done <<'TYPES'
measurements.mat application/x-matlab-data
wall8.mat image/x-sith-mat
texture-without-extension image/x-sith-mat
level.gob application/x-sith-gob
TYPES
echo "package test passed: $(dpkg-deb -c "$deb" | wc -l) entries, programs run from $root"
