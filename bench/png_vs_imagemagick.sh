#!/usr/bin/env bash
# PNG and palette mapping, Veldo beside ImageMagick 6, as whole processes in
# one hyperfine run each, and the goals they are held to:
#   1. a 512 x 512 photo-like RGB picture mapped to the game's 256-colour
#      palette (no dithering, then Floyd-Steinberg): PSNR at least ImageMagick's
#      -remap with the same palette and dithering, and at least 5x faster;
#   2. reading and writing a 1024 x 1024 RGBA PNG: at least as fast;
#   3. linear-light mips of a 1-pixel black and white checkerboard: mean
#      luminance within 1% of the full-size cell's.
# Usage: bench/png_vs_imagemagick.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
scripts/setup-deps.sh hyperfine
[ -x "$build/veldo-cli" ] && [ -x "$build/bench/veldo-luminance" ] || {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target veldo-cli veldo-luminance
}
cli="$(realpath "$build/veldo-cli")"
lum="$(realpath "$build/bench/veldo-luminance")"
im=convert-im6.q16
command -v "$im" >/dev/null || im=convert
cmp="$(realpath samples/default.cmp)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

status=0
verdict() { # verdict TEXT OK
    if [ "$2" = 1 ]; then echo "  goal met: $1"; else echo "  GOAL MISSED: $1"; status=1; fi
}
# Mean times (s) of the commands of a hyperfine JSON export, in order.
means() { grep -o '"mean": [0-9.e-]*' "$1" | awk '{print $2}'; }
psnr() { { compare -metric PSNR "$1" "$2" null: 2>&1 || true; } | awk '{print $1}'; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }' && echo 1 || echo 0; }

# The inputs: a photo-like picture, the game palette as a 256 x 1 picture for
# -remap, a 1024 x 1024 RGBA picture, a checkerboard.
"$im" -size 512x512 -seed 7 plasma:fractal -blur 0x1 -depth 8 photo.png
"$cli" palette "$cmp" --out pal.act >/dev/null
"$im" -size 256x1 -depth 8 rgb:pal.act palette.png
"$im" -size 1024x1024 -seed 3 plasma:fractal \( -size 1024x1024 gradient: \) -alpha off -compose CopyOpacity \
    -composite -depth 8 png32:rgba.png
"$im" -size 64x64 pattern:gray50 -depth 8 png24:board.png

echo "== 1. 512 x 512 photo to the game palette (default metric)"
for dither in none fs; do
    imdither=None
    [ "$dither" = fs ] && imdither=FloydSteinberg
    hyperfine -N --warmup 2 --runs 10 --export-json q.json \
        "$cli convert photo.png veldo.png --format INDEX --cmp $cmp --dither $dither" \
        "$im photo.png -dither $imdither -remap palette.png im.png" >q.log
    read -r tv ti < <(means q.json | paste - -)
    ratio=$(awk -v a="$ti" -v b="$tv" 'BEGIN { printf "%.1f", a / b }')
    pv=$(psnr photo.png veldo.png)
    pi=$(psnr photo.png im.png)
    echo "dither $dither: PSNR veldo $pv dB, ImageMagick $pi dB; ImageMagick/veldo time ratio ${ratio}x"
    verdict "PSNR at least ImageMagick's ($pv >= $pi)" "$(ge "$pv" "$pi")"
    verdict "at least 5x faster (${ratio}x)" "$(ge "$ratio" 5)"
done

echo "== 2. 1024 x 1024 RGBA PNG read and written"
hyperfine -N --warmup 2 --runs 10 --export-json p.json \
    "$cli convert rgba.png veldo.png --format RGBA8888" \
    "$im rgba.png png32:im.png" >p.log
read -r tv ti < <(means p.json | paste - -)
ratio=$(awk -v a="$ti" -v b="$tv" 'BEGIN { printf "%.2f", a / b }')
echo "ImageMagick/veldo time ratio ${ratio}x; sizes: veldo $(stat -c %s veldo.png) B, ImageMagick $(stat -c %s im.png) B"
verdict "at least as fast as ImageMagick (${ratio}x)" "$(ge "$ratio" 1)"
verdict "the picture comes back unchanged" "$([ "$(psnr rgba.png veldo.png)" = inf ] && echo 1 || echo 0)"

echo "== 3. Linear-light mips of a 1-pixel checkerboard"
"$cli" convert board.png board.mat --format RGB888 --mips 3 >/dev/null
"$cli" export board.mat --image-format png >/dev/null
full=$("$lum" board.png | cut -f1)
echo "full size: mean linear luminance $full"
for m in 0 1 2; do
    l=$("$lum" board_Cell0_Mip$m.png | cut -f1)
    off=$(awk -v a="$l" -v b="$full" 'BEGIN { d = (a - b) / b * 100; printf "%.2f", d < 0 ? -d : d }')
    echo "mip $m: $l (${off}% off)"
    verdict "mip $m within 1%" "$(awk -v o="$off" 'BEGIN { print (o <= 1) ? 1 : 0 }')"
done
"$im" board.png -scale 50% png24:srgb_box.png
echo "for comparison, a box filter on sRGB values: $("$lum" srgb_box.png | cut -f1)"
exit $status
