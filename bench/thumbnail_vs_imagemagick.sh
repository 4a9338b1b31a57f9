#!/usr/bin/env bash
# The thumbnailer beside ImageMagick 6, whole processes in one hyperfine run:
# veldo-thumbnailer making a 256-pixel PNG of a 1024 x 1024 MAT, against
# `convert-im6.q16 in.bmp -thumbnail 256x256 out.png` on a BMP of the same
# picture. Goals: at least 5x faster; peak memory (maximum resident set) at
# most 4x the MAT's size. Run for an 8-bit and a 16-bit texture.
# Usage: bench/thumbnail_vs_imagemagick.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
scripts/setup-deps.sh hyperfine time
[ -x "$build/veldo-cli" ] && [ -x "$build/veldo-thumbnailer" ] || {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target veldo-cli veldo-thumbnailer
}
cli="$(realpath "$build/veldo-cli")"
thumb="$(realpath "$build/veldo-thumbnailer")"
cmp="$(realpath samples/default.cmp)"
im=convert-im6.q16
command -v "$im" >/dev/null || im=convert
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

status=0
"$im" -size 1024x1024 -seed 5 plasma:fractal -depth 8 photo.png
"$im" photo.png -type TrueColor in.bmp
for format in INDEX RGB565; do
    "$cli" convert photo.png tex.mat --format "$format" --cmp "$cmp" >/dev/null
    size=$(stat -c %s tex.mat)
    echo "== $format: tex.mat $size bytes, in.bmp $(stat -c %s in.bmp) bytes"
    hyperfine -N --warmup 2 --runs 15 --export-json t.json \
        "$thumb -s 256 tex.mat veldo.png" \
        "$im in.bmp -thumbnail 256x256 im.png" >t.log
    grep -E 'Benchmark|Time' t.log
    read -r tv ti < <(grep -o '"mean": [0-9.e-]*' t.json | awk '{print $2}' | paste - -)
    ratio=$(awk -v a="$ti" -v b="$tv" 'BEGIN { printf "%.1f", a / b }')
    rss=$(/usr/bin/time -f %M "$thumb" -s 256 tex.mat veldo.png 2>&1 >/dev/null | tail -1)
    imrss=$(/usr/bin/time -f %M "$im" in.bmp -thumbnail 256x256 im.png 2>&1 >/dev/null | tail -1)
    base=$(/usr/bin/time -f %M "$thumb" --version 2>&1 >/dev/null | tail -1)
    limit=$((size * 4 / 1024))
    echo "ImageMagick/veldo time ratio: ${ratio}x (goal: at least 5x)"
    echo "peak memory: veldo ${rss} KiB (the program alone, --version: ${base} KiB; the texture's share: $((rss - base)) KiB), ImageMagick ${imrss} KiB; 4x the MAT: ${limit} KiB"
    awk -v r="$ratio" 'BEGIN { exit !(r >= 5) }' && echo "  goal met: speed" || { echo "  GOAL MISSED: speed"; status=1; }
    [ "$rss" -le "$limit" ] && echo "  goal met: memory" || { echo "  GOAL MISSED: memory"; status=1; }
done
exit $status
