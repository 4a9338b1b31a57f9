#!/usr/bin/env bash
# The core in WebAssembly against the native core, on the same work in one run:
# decoding the 16 MB and 64 MB bench MATs, converting a 1024 x 1024 picture with
# Floyd-Steinberg dithering, indexing a 10,000-entry container. Each program
# times the work itself (veldo-core-bench); then whole processes with hyperfine
# (veldo-cli info and export of the 64 MB MAT, native against Node); then the
# page in headless Chromium (a 16 MB MAT opened, a 2,000-texture GOB listed);
# then the compressed size of what a first visit of build/web transfers.
#
# Needs build/release (make-bench-inputs, bench/veldo-core-bench, veldo-cli) and
# build/wasm (scripts/build-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
rel=build/release wasm=build/wasm/web
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node=(node --no-experimental-fetch)

$rel/make-bench-inputs mat "$work/m16.mat" 16 >/dev/null
$rel/make-bench-inputs mat "$work/m64.mat" 64 >/dev/null
$rel/make-bench-inputs list "$work/list.gob" 10000 >/dev/null

echo "== Work timed inside each program (best of rounds, ms)"
$rel/bench/veldo-core-bench "$work/m16.mat" "$work/m64.mat" "$work/list.gob" >"$work/native.txt"
"${node[@]}" $wasm/veldo-core-bench.js "$work/m16.mat" "$work/m64.mat" "$work/list.gob" >"$work/wasm.txt"
paste "$work/native.txt" "$work/wasm.txt" | awk -F'\t' '
    BEGIN { printf "%-48s %10s %10s %7s\n", "work", "native", "wasm", "ratio" }
    { printf "%-48s %10s %10s %6.2fx\n", $1, $2, $4, $4 / $2 }'

echo
echo "== Whole processes (hyperfine)"
if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 1 --runs 5 --style basic \
        -n "native info 64 MB" "$rel/veldo-cli info $work/m64.mat" \
        -n "wasm (node) info 64 MB" "${node[*]} $wasm/veldo-cli.js info $work/m64.mat" \
        -n "native export 64 MB" "$rel/veldo-cli export $work/m64.mat --out $work/n/m.mat" \
        -n "wasm (node) export 64 MB" "${node[*]} $wasm/veldo-cli.js export $work/m64.mat --out $work/w/m.mat" \
        -n "node start alone" "${node[*]} -e 0" \
        --prepare "mkdir -p $work/n $work/w" 2>&1 | grep -E "^(Benchmark|  Time)"
else
    echo "(hyperfine is not installed: apt-get install hyperfine)"
fi

echo
echo "== The page in headless Chromium"
$rel/make-bench-inputs gob "$work/g2000.gob" 2000 >/dev/null
node bench/web_page_timing.mjs build/web "$work/m16.mat" "$work/g2000.gob"

echo
echo "== First visit of build/web (every file the page loads), compressed"
total=0
for f in index.html app.js worker.js style.css manifest.webmanifest icon.svg lib/fflate.js veldo.js veldo.wasm sw.js; do
    size=$(gzip -9c "build/web/$f" | wc -c)
    total=$((total + size))
    printf "%-22s %8d bytes gzip (%d raw)\n" "$f" "$size" "$(stat -c %s "build/web/$f")"
done
printf "%-22s %8d bytes gzip (limit 1048576)\n" "total" "$total"
