#!/usr/bin/env bash
# Packing a folder of 1,000 textures into a GOB beside copying the folder with
# `cp -r`, whole processes side by side in one hyperfine run; the goal: pack
# within 1.5x of the copy's time.
# Usage: bench/pack_vs_cp.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
scripts/setup-deps.sh hyperfine
[ -x "$build/veldo-cli" ] || {
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target veldo-cli
}
cli="$(realpath "$build/veldo-cli")"
samples="$(realpath samples)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# 1,000 textures in 10 folders, the sample MATs taken in turn (2 KB to 43 KB,
# about 16 MB in all).
mats=("$samples"/*.mat)
for i in $(seq 0 999); do
    d="tex/level$((i / 100))"
    mkdir -p "$d"
    cp "${mats[i % ${#mats[@]}]}" "$d/tex$i.mat"
done
echo "folder: $(find tex -type f | wc -l) files, $(du -sb tex | cut -f1) bytes"

hyperfine -N --warmup 2 --runs 15 --export-json pack.json \
    --prepare 'rm -rf copy out.gob' \
    "$cli pack tex out.gob" \
    "cp -r tex copy" >pack.log
cat pack.log
read -r tp tc < <(grep -o '"mean": [0-9.e-]*' pack.json | awk '{print $2}' | paste - -)
ratio=$(awk -v a="$tp" -v b="$tc" 'BEGIN { printf "%.2f", a / b }')
echo "pack / cp -r time ratio: ${ratio}x (goal: at most 1.5x)"
if awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }'; then
    echo "  goal met"
else
    echo "  GOAL MISSED"
    exit 1
fi
