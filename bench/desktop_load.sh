#!/usr/bin/env bash
# How long the desktop program takes to show a large texture, and how much
# memory it takes for it, against a tiny texture, the whole program launched
# under Xvfb each time (veldo --exit-when-shown FILE: start, read, draw, exit):
#
#   2048 x 2048 32-bit RGBA MAT with 3 mips (22 MB of decoded pixels)
#       time beyond the 64 x 64 one            goal <= 0.15 s
#       peak memory beyond the 64 x 64 one     goal <= 2 x the decoded pixels
#
# Times are hyperfine means over RUNS runs of each (taken in one hyperfine
# run, so both see the same machine); memory is the median of the peak
# resident sizes (/usr/bin/time) of five runs of each. Each line says PASS or
# MISS. The inputs are made under a temporary folder with ImageMagick and
# veldo-cli, and removed at the end; the program runs with settings of its
# own there (XDG_CONFIG_HOME), so the user's are neither read nor written.
#
# Needs Xvfb, hyperfine, GNU time and ImageMagick (Debian: apt-get install
# xvfb hyperfine time imagemagick). Usage, after a release build of veldo and
# veldo-cli:
#
#   bench/desktop_load.sh [BUILD_DIR]        (default build/release)
#
# Environment: RUNS (default 10), DISPLAY_NUMBER (default 97).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
veldo=$build/veldo
cli=$build/veldo-cli
runs=${RUNS:-10}
display=:${DISPLAY_NUMBER:-97}
magick=$(command -v convert-im6.q16 || command -v convert)

for tool in Xvfb hyperfine /usr/bin/time "$magick" "$veldo" "$cli"; do
    command -v "$tool" > /dev/null || { echo "desktop_load.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The textures: a smooth RGBA picture made into a 32-bit MAT with 3 mips.
for size in 64 2048; do
    "$magick" -size ${size}x${size} gradient:red-blue \( -size ${size}x${size} gradient:white-black -rotate 90 \) \
        -alpha off -compose CopyOpacity -composite PNG32:"$work/t$size.png"
    "$cli" convert "$work/t$size.png" "$work/t$size.mat" --format RGBA8888 --mips 3 > /dev/null
done
decoded=$(( (2048 * 2048 + 1024 * 1024 + 512 * 512 + 256 * 256) * 4 ))

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do
    DISPLAY=$display xdpyinfo > /dev/null 2>&1 && break
    sleep 0.1
done
export DISPLAY=$display XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb

hyperfine --warmup 2 --runs "$runs" --export-json "$work/times.json" --style basic \
    "$veldo --exit-when-shown $work/t64.mat" "$veldo --exit-when-shown $work/t2048.mat" > /dev/null
read -r tiny big < <(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(r[0]["mean"], r[1]["mean"])' "$work/times.json")

peak() {
    local values=()
    for _ in 1 2 3 4 5; do
        values+=("$(/usr/bin/time -f %M "$veldo" --exit-when-shown "$1" 2>&1 > /dev/null | tail -1)")
    done
    printf '%s\n' "${values[@]}" | sort -n | sed -n 3p
}
tinyKb=$(peak "$work/t64.mat")
bigKb=$(peak "$work/t2048.mat")

python3 - "$tiny" "$big" "$tinyKb" "$bigKb" "$decoded" << 'EOF'
import sys
tiny, big = float(sys.argv[1]), float(sys.argv[2])
tiny_kb, big_kb, decoded = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
extra = big - tiny
added = (big_kb - tiny_kb) * 1024
print(f"open 64x64 MAT:      {tiny:.3f} s, peak {tiny_kb / 1024:.1f} MB")
print(f"open 2048x2048 MAT:  {big:.3f} s, peak {big_kb / 1024:.1f} MB")
print(f"{'PASS' if extra <= 0.15 else 'MISS'} time beyond the tiny texture: {extra:.3f} s (goal <= 0.15 s)")
print(f"{'PASS' if added <= 2 * decoded else 'MISS'} memory beyond the tiny texture: {added / 2**20:.1f} MB"
      f" = {added / decoded:.2f} x the decoded pixels ({decoded / 2**20:.1f} MB; goal <= 2 x)")
EOF
