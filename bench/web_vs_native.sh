#!/usr/bin/env bash
# The core in WebAssembly against the native core, on the same work in one run:
# decoding the 16 MB and 64 MB bench MATs, converting a 1024 x 1024 picture with
# Floyd-Steinberg dithering, indexing a 10,000-entry container. Each program
# times the work itself (veldo-core-bench); then whole processes with hyperfine
# (veldo-cli info and export of the 64 MB MAT, native against Node); then the
# page in headless Chromium (a 16 MB MAT opened, a 2,000-texture GOB listed);
# then the same 16 MB MAT opened by the desktop program, as a ratio against the
# page; then the compressed size of what a first visit of build/web transfers.
#
# Needs build/release (make-bench-inputs, bench/veldo-core-bench, veldo-cli,
# veldo), build/wasm (scripts/build-web.sh), hyperfine, and Xvfb for the
# desktop program (its display: DISPLAY_NUMBER, default 96).
set -euo pipefail
cd "$(dirname "$0")/.."
rel=build/release wasm=build/wasm/web
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node=(node --no-experimental-fetch)

$rel/make-bench-inputs mat "$work/m16.mat" 16 >/dev/null
$rel/make-bench-inputs mat "$work/m64.mat" 64 >/dev/null
$rel/make-bench-inputs list "$work/list.gob" 10000 >/dev/null

echo "== Work timed inside each program (best of rounds, ms); load average: $(cut -d" " -f1-3 /proc/loadavg)"
$rel/bench/veldo-core-bench "$work/m16.mat" "$work/m64.mat" "$work/list.gob" >"$work/native.txt"
"${node[@]}" $wasm/veldo-core-bench.js "$work/m16.mat" "$work/m64.mat" "$work/list.gob" >"$work/wasm.txt"
# Each line: the work, its best time, and a check value of its result; a
# check that differs means the two did not do the same work.
paste "$work/native.txt" "$work/wasm.txt" | awk -F'\t' '
    BEGIN { printf "%-48s %10s %10s %7s\n", "work", "native", "wasm", "ratio" }
    { printf "%-48s %10s %10s %6.2fx%s\n", $1, $2, $5, $5 / $2,
             ($1 == $4 && $3 == $6) ? "" : "  NOT THE SAME WORK (check " $3 " against " $6 ")" }'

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
echo "== The page in headless Chromium; load average: $(cut -d" " -f1-3 /proc/loadavg)"
$rel/make-bench-inputs gob "$work/g2000.gob" 2000 >/dev/null
node bench/web_page_timing.mjs build/web "$work/m16.mat" "$work/g2000.gob" | tee "$work/page.txt"

echo
echo "== The same 16 MB MAT in the desktop program (veldo --exit-when-shown under Xvfb: start, read, draw, exit)"
if [ -x $rel/veldo ] && command -v Xvfb >/dev/null && command -v hyperfine >/dev/null; then
    display=:${DISPLAY_NUMBER:-96}
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 50); do
        DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    # Settings of its own (XDG_CONFIG_HOME): the user's are neither read nor
    # written. Without a file: the program's own start, shown for reference.
    DISPLAY=$display XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb \
        hyperfine -N --warmup 2 --runs 10 --style basic --export-json "$work/desktop.json" \
        -n "desktop, 16 MB MAT" "$rel/veldo --exit-when-shown $work/m16.mat" \
        -n "desktop, no file" "$rel/veldo --exit-when-shown" 2>&1 | grep -E "^(Benchmark|  Time|  Range)"
    python3 - "$work/desktop.json" "$work/page.txt" <<'EOF_PY'
import json, re, sys
runs = json.load(open(sys.argv[1]))["results"]
mat, bare = runs[0], runs[1]
page = float(re.search(r"16 MB MAT chosen until drawn[^\t]*\t(\d+)", open(sys.argv[2]).read()).group(1)) / 1000
ratio = page / mat["min"]
print(f"page, 16 MB MAT chosen until drawn (best): {page * 1000:.0f} ms")
print(f"desktop, 16 MB MAT started until drawn (best): {mat['min'] * 1000:.0f} ms (mean {mat['mean'] * 1000:.0f} ms)")
print(f"{'PASS' if ratio < 1.5 else 'MISS'} page / desktop: {ratio:.2f}x (goal < 1.5x)")
beyond = mat["min"] - bare["min"]
print(f"(for reference: the desktop program's best without a file is {bare['min'] * 1000:.0f} ms, "
      f"so its 16 MB MAT costs {beyond * 1000:.0f} ms beyond its own start)")
EOF_PY
else
    echo "(needs build/release/veldo, Xvfb and hyperfine: apt-get install xvfb hyperfine)"
fi

echo
echo "== First visit of build/web (every file the page loads), compressed"
total=0
for f in index.html app.js worker.js style.css manifest.webmanifest icon.svg lib/fflate.js veldo.js veldo.wasm sw.js; do
    size=$(gzip -9c "build/web/$f" | wc -c)
    total=$((total + size))
    printf "%-22s %8d bytes gzip (%d raw)\n" "$f" "$size" "$(stat -c %s "build/web/$f")"
done
printf "%-22s %8d bytes gzip (limit 1048576)\n" "total" "$total"
