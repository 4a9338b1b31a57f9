#!/usr/bin/env bash
# Whole veldo-cli commands as a user runs them, each timed side by side with
# the plain copy it is measured against, in one hyperfine run per input size:
#
#   info FILE.mat           against  cat FILE.mat             goal <= 1.5x
#   export FILE.mat         against  cp -r of what it writes   goal <= 2x
#   build SCRIPT.veldos     against  cp of the MAT             goal <= 2x
#   extract CONTAINER       against  cp -r of what it writes   goal <= 1.2x (100, 1,000 textures),
#                                                                   <= 1.3x (10,000)
#   list CONTAINER          against  head -c of the directory  goal <= 2x
#   palette, info (small)   against  cp of the small file      goal <= 2x
#
# and the peak memory of export and build (/usr/bin/time -v), goal: one level
# of the texture plus 8 MB. Commands and baselines are timed in rounds of three
# runs each, taken in turn; a ratio is the median over the rounds of the ratio
# of medians within a round. Each line says PASS or MISS.
# The inputs are made under a temporary folder by make-bench-inputs (MATs of
# about 1, 4, 16 and 64 MB: 16 cells of 32-bit RGBA with 3 mips; level
# containers of 100, 1,000 and 10,000 8-bit textures; a directory of 20,000
# entries) and removed at the end.
#
# Needs hyperfine (Debian: apt-get install hyperfine) and GNU time
# (apt-get install time). Usage, after a release build:
#
#   bench/whole_commands.sh [BUILD_DIR]        (default build/release)
#
# Environment: VELDO_CLI runs another veldo-cli (to measure an older build);
# SIZES and COUNTS pick the inputs ("1 4 16 64", "100 1000 10000"; empty: none); RUNS the
# runs per command of the MAT sizes (default 10).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
build=${1:-$root/build/release}
cli=${VELDO_CLI:-$build/veldo-cli}
gen=$build/make-bench-inputs
sizes=${SIZES-1 4 16 64}
counts=${COUNTS-100 1000 10000}
runs=${RUNS:-10}

require_tools whole_commands.sh "$cli" "$gen"
make_work_dir veldo-bench

report_memory() {
    local label=$1 kb=$2 level=$3
    awk -v l="$label" -v kb="$kb" -v level="$level" 'BEGIN {
        limit = level / 1024 + 8 * 1024
        printf "  %-34s %8.1f MB  (goal <= %.1f MB: one %.1f MB level + 8 MB)  %s\n", l, kb / 1024, limit / 1024, level / 1048576, (kb <= limit ? "PASS" : "MISS")
        exit (kb <= limit ? 0 : 1)
    }' || misses=$((misses + 1))
}

echo "veldo-cli: $cli"
echo

# Small files.
small=$work/small
mkdir -p "$small"
cp "$root/samples/default.cmp" "$root/samples/wall8.mat" "$small/"
echo "small files (default.cmp, wall8.mat):"
time_commands 30 \
    "rm -f $small/copy.cmp" "cp $small/default.cmp $small/copy.cmp" \
    "rm -f $small/p.gpl" "$cli palette $small/default.cmp --out $small/p.gpl --light 40" \
    "rm -f $small/copy.mat" "cp $small/wall8.mat $small/copy.mat" \
    "true" "$cli info $small/wall8.mat"
report "palette default.cmp / cp" 2 1 2
report "info wall8.mat / cp" 4 3 2
echo

# MATs of 1 to 64 MB.
for mb in $sizes; do
    d=$work/mat$mb
    mkdir -p "$d/ref" "$d/out" "$d/built"
    "$gen" mat "$d/big.mat" "$mb"
    "$cli" export "$d/big.mat" --out "$d/ref/big.mat" >/dev/null
    bytes=$(stat -c %s "$d/big.mat")
    # The largest level: 16 cells of w x h, 4 bytes a pixel.
    level=$(awk -v mb="$mb" 'BEGIN {
        w = (mb == 1 ? 128 : mb == 4 ? 256 : mb == 16 ? 512 : 1024); print w * w * 3 / 4 * 4 }')
    echo "MAT of $mb MB ($bytes bytes; largest level $level bytes):"
    time_commands "$runs" \
        "true" "cat $d/big.mat" \
        "true" "$cli info $d/big.mat" \
        "rm -rf $d/copy" "cp -r $d/ref $d/copy" \
        "sh -c 'rm -rf $d/out && mkdir $d/out'" "$cli export $d/big.mat --out $d/out/big.mat" \
        "rm -f $d/copy.mat" "cp $d/big.mat $d/copy.mat" \
        "rm -f $d/built/big.mat" "$cli build $d/ref/big.veldos --out $d/built/big.mat"
    report "info / cat" 2 1 1.5
    report "export / cp -r of its output" 4 3 2
    report "build / cp of the MAT" 6 5 2
    rm -rf "$d/out" && mkdir "$d/out"
    report_memory "export peak memory" "$(peak_kb "$cli" export "$d/big.mat" --out "$d/out/big.mat")" "$level"
    rm -f "$d/built/big.mat"
    report_memory "build peak memory" "$(peak_kb "$cli" build "$d/ref/big.veldos" --out "$d/built/big.mat")" "$level"
    cmp -s "$d/built/big.mat" "$d/big.mat" || echo "  (build did not give back the MAT byte for byte)"
    rm -rf "$d"
    echo
done

# Containers of 100 to 10,000 textures.
for n in $counts; do
    d=$work/gob$n
    mkdir -p "$d/src"
    "$gen" gob "$d/src/level.gob" "$n"
    cp -r "$d/src" "$d/ref"
    "$cli" extract "$d/ref/level.gob" --max-files 1000000 >/dev/null
    rm "$d/ref/level.gob"
    files=$(find "$d/ref" -type f | wc -l)
    goal=1.2
    ((n >= 10000)) && goal=1.3
    r=$runs
    ((n >= 1000)) && r=5
    echo "container of $n textures ($files files extracted):"
    time_commands "$r" \
        "rm -rf $d/copy" "cp -r $d/ref $d/copy" \
        "sh -c 'rm -rf $d/x && mkdir $d/x && ln $d/src/level.gob $d/x/level.gob'" \
        "$cli extract $d/x/level.gob --max-files 1000000"
    report "extract / cp -r of its output" 2 1 "$goal"
    rm -rf "$d"
    echo
done

# A directory of 20,000 entries.
d=$work/list
mkdir -p "$d"
"$gen" list "$d/big.gob" 20000
echo "container of 20000 entries:"
time_commands 20 \
    "true" "head -c $((16 + 20000 * 136)) $d/big.gob" \
    "true" "$cli list $d/big.gob"
report "list / head -c of the directory" 2 1 2
echo

report_misses
