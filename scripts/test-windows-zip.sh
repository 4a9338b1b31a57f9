#!/usr/bin/env bash
# Makes the Windows download from the cross build (cpack ZIP), unpacks it into
# a temporary folder and checks it as a modder gets it: what the zip holds,
# veldo-cli.exe stripped and needing only KERNEL32, msvcrt and SHELL32, its
# manifest (long paths, UTF-8 code page) and version resource; then runs
# veldo-cli.exe from the unpacked folder under wine64 on the samples beside it,
# and on a texture whose path is longer than 260 characters.
# Usage: scripts/test-windows-zip.sh [BUILD_DIR]   (run-windows-tests.sh runs it)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/windows}"
src="$(pwd)"
wine="${WINE:-/usr/lib/wine/wine64}"
export WINEDEBUG=-all
fail() { echo "Windows zip test FAILED: $*" >&2; exit 1; }

version="$(sed -n 's/^project(Veldo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="veldo-cli-$version-windows-x64"
rm -f "$build/package/$name.zip"
(cd "$build" && cpack -G ZIP -B "$(pwd)/package" >/dev/null)
zip="$build/package/$name.zip"
[ -s "$zip" ] || fail "cpack made no $zip"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
unzip -q "$zip" -d "$root"
dir="$root/$name"
exe="$dir/veldo-cli.exe"
for f in veldo-cli.exe README.txt LICENSE.txt samples/wall8.mat samples/level.gob samples/default.cmp; do
    [ -s "$dir/$f" ] || fail "the zip has no $name/$f"
done
grep -q '^## The command-line tool' "$dir/README.txt" || fail "README.txt lacks the command-line section"

objdump=x86_64-w64-mingw32-objdump
! "$objdump" -h "$exe" | grep -q '\.debug' || fail "veldo-cli.exe keeps debug sections"
imports="$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f | tr '\n' ' ')"
[ "$imports" = "KERNEL32.dll msvcrt.dll SHELL32.dll " ] || fail "veldo-cli.exe imports $imports"
# The manifest is stored as it is; the version strings in UTF-16.
grep -q '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$exe" ||
    fail "no longPathAware in the manifest"
grep -q '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' "$exe" ||
    fail "no UTF-8 activeCodePage in the manifest"
# An ASCII text as the bytes of UTF-16LE, as a grep -P pattern.
utf16() { printf '%s' "$1" | sed 's/[.]/\\./g; s/\(\\\?.\)/\1\\x00/g'; }
for text in FileVersion "$version" ProductName Veldo; do
    LC_ALL=C grep -qaP "$(utf16 "$text")" "$exe" || fail "no \"$text\" in the version resource"
done
echo "zip: $(basename "$zip"), veldo-cli.exe $(stat -c %s "$exe") bytes, imports $imports"

# Run as a modder runs it: from the unpacked folder, relative Windows paths.
run() { (cd "$dir" && "$wine" ./veldo-cli.exe "$@" | tr -d '\r'); }
[ "$(run --version)" = "veldo-cli $version" ] || fail "--version"
[ "$(run info 'samples\wall8.mat')" = "$(cat "$src/tests/data/golden/wall8.txt")" ] || fail "info samples\\wall8.mat"
[ "$(run info --json 'samples\wall8.mat')" = "$(sed 's|@SAMPLES@/|samples\\\\|' "$src/tests/data/golden/wall8.json")" ] ||
    fail "info --json samples\\wall8.mat"
[ "$(run list 'samples\level.gob' --all | cut -f1 | tr '\n' ' ')" = \
    'mat\01wall.mat mat\16floor.mat mat\16glow.mat misc\cmp\01narsh.cmp misc\cmp\16fall.cmp ' ] ||
    fail "list --all samples\\level.gob"
run palette 'samples\default.cmp' --out 'p.gpl' >/dev/null || fail "palette"
[ "$(head -c 13 "$dir/p.gpl")" = "GIMP Palette" ] && ! grep -q $'\r' "$dir/p.gpl" || fail "GPL palette with CR LF"

# A path of more than 260 characters.
deep="$dir/$(printf 'folder-with-a-long-name-%02d/' $(seq 1 12))"
mkdir -p "$deep"
cp "$src/samples/floor16.mat" "$deep/floor16.mat"
relative="${deep#"$dir"/}floor16.mat"
((${#relative} > 260)) || fail "the long path is only ${#relative} characters"
[ "$(run info "${relative//\//\\}" | head -3 | tr '\n' ' ')" = 'HEADER MAT  ver: 50 ' ] ||
    fail "info on a path of ${#relative} characters"
echo "Windows zip test passed: veldo-cli.exe ran from the unpacked $name under wine64"
