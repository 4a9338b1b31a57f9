#!/usr/bin/env bash
# A whole game at once, as whole processes side by side in one hyperfine run
# each, with the goals they are held to:
#   1. `index` of 10,000 textures in 20 containers: at most 2x `list` of the
#      same 20 containers (one process each, as a script would run them);
#   2. `diff` of two 10,000-texture containers that differ in 100 textures:
#      at most 2x `cmp` reading two 10,000-texture containers whole (`cmp`
#      stops at the first difference, so it is timed on two equal copies);
#      `diff --report` of those 100 within 1 s more than `diff`.
# Usage: bench/game_index.sh [BUILD_DIR]   (default build/release)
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

# 20 containers of 500 textures, the sample MATs taken in turn.
mats=("$samples"/*.mat)
for c in $(seq 0 19); do
    for i in $(seq 0 499); do
        mkdir -p "src$c/mat"
        cp "${mats[(c * 500 + i) % ${#mats[@]}]}" "src$c/mat/t${c}_$i.mat"
    done
    mkdir -p game
    "$cli" pack "src$c" "game/res$c.gob" >/dev/null
done
rm -rf src*
echo "game: $(ls game | wc -l) containers, $("$cli" index game | wc -l) textures, $(du -sb game | cut -f1) bytes"

# One 10,000-texture container and a mod of it with 100 textures repainted
# (each swapped for another sample).
mkdir -p all/mat
for i in $(seq 0 9999); do cp "${mats[i % ${#mats[@]}]}" "all/mat/t$i.mat"; done
"$cli" pack all old.gob >/dev/null
for i in $(seq 0 100 9999); do cp "${mats[(i + 1) % ${#mats[@]}]}" "all/mat/t$i.mat"; done
"$cli" pack all new.gob >/dev/null
cp old.gob same.gob
rm -rf all
echo "diff: $("$cli" diff old.gob new.gob | tail -1)"

lists=""
for c in $(seq 0 19); do lists+="$cli list game/res$c.gob >/dev/null; "; done
hyperfine --warmup 2 --runs 15 --export-json index.json \
    "$cli index game >/dev/null" \
    "sh -c '$lists'" >index.log
cat index.log
hyperfine -N --warmup 2 --runs 15 --export-json diff.json -i \
    "$cli diff old.gob new.gob" \
    "cmp old.gob same.gob" \
    "$cli diff --report report.html old.gob new.gob" >diff.log
cat diff.log

status=0
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
check() { # name ratio goal
    if awk -v r="$2" -v g="$3" 'BEGIN { exit !(r <= g) }'; then
        echo "$1: ${2}x (goal: at most ${3}x) goal met"
    else
        echo "$1: ${2}x (goal: at most ${3}x) GOAL MISSED"
        status=1
    fi
}
read -r ti tl < <(grep -o '"mean": [0-9.e-]*' index.json | awk '{print $2}' | paste - -)
read -r td tc tr < <(grep -o '"mean": [0-9.e-]*' diff.json | awk '{print $2}' | paste - - -)
check "index / list" "$(ratio "$ti" "$tl")" 2
check "diff / cmp" "$(ratio "$td" "$tc")" 2
extra=$(awk -v a="$tr" -v b="$td" 'BEGIN { printf "%.3f", a - b }')
if awk -v e="$extra" 'BEGIN { exit !(e <= 1) }'; then
    echo "report of 100 changed textures: ${extra} s more than diff (goal: at most 1 s) goal met"
else
    echo "report of 100 changed textures: ${extra} s more than diff (goal: at most 1 s) GOAL MISSED"
    status=1
fi
exit $status
