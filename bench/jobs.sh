#!/usr/bin/env bash
# Many files at once: whole veldo-cli batches with -j 2 against the same with
# -j 1 (and extract against cp -r of its output), side by side in one
# hyperfine run per input, in interleaved rounds as bench/whole_commands.sh
# times them:
#
#   extract of 1,000 and 10,000 textures   -j 2 / -j 1  goal <= 0.6x;  -j 2 / cp -r  goal <= 0.8x
#   export of 1,000 MATs                   -j 2 / -j 1  goal <= 0.6x
#   build of their 1,000 scripts           -j 2 / -j 1  goal <= 0.6x
#   convert --out-dir of 100 PNGs          -j 2 / -j 1  goal <= 0.6x
#
# Beside extract, write-floor (bench/write_floor.cpp) copies the same output
# files on 1 and 2 threads, each through an unnamed file linked under its
# name as extract's sets are, and with plain O_CREAT as cp writes: the
# speed-up the file system itself allows for these files, the floor under
# any -j 2 / -j 1.
#
# and the peak memory of each with -j 1 and -j 2 (/usr/bin/time -v). The ratio
# of -j 1 to -j 2 is the measured speed-up s2; the script also prints what
# Amdahl's law gives from it for 8 and 16 cores: with the serial share
# f = 2/s2 - 1 (the committer's work and what the file system serialises),
# s(n) = 1 / (f + (1 - f) / n).
#
# Needs hyperfine and GNU time. Usage, after a release build (veldo-cli and
# make-bench-inputs):
#
#   bench/jobs.sh [BUILD_DIR]      (default build/release)
#
# Environment: COUNTS ("1000 10000"), RUNS per command (default 6).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
build=${1:-$root/build/release}
cli=${VELDO_CLI:-$build/veldo-cli}
gen=$build/make-bench-inputs
floor=$build/bench/write-floor
counts=${COUNTS-1000 10000}
runs=${RUNS:-6}

require_tools jobs.sh "$cli" "$gen"
make_work_dir veldo-jobs-bench
echo "veldo-cli: $cli; cores: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# After a report of -j 2 against -j 1: the speed-up s2 = 1 / ratio, the
# serial share f = 2 / s2 - 1 it gives by Amdahl's law (the committer's work
# in input order and what the file system serialises), and what the law
# gives from it for 8 and 16 cores: s(n) = 1 / (f + (1 - f) / n).
scaling() {
    awk -v r="$ratio" 'BEGIN {
        s2 = 1 / r; f = 2 / s2 - 1; if (f < 0) f = 0; if (f > 1) f = 1
        printf "  %-34s speed-up %.2f on 2 workers; serial share %.2f; expected %.1fx on 8 cores, %.1fx on 16\n",
            "", s2, f, 1 / (f + (1 - f) / 8), 1 / (f + (1 - f) / 16)
    }'
}

peak() {
    local label=$1
    shift
    printf "  %-34s peak memory %.1f MB\n" "$label" "$(peak_kb "$@" | awk '{ print $1 / 1024 }')"
}

# Extraction of whole containers.
for n in $counts; do
    d=$work/gob$n
    mkdir -p "$d/src"
    "$gen" gob "$d/src/level.gob" "$n"
    cp -r "$d/src" "$d/ref"
    "$cli" extract "$d/ref/level.gob" --max-files 1000000 -j 1 >/dev/null
    rm "$d/ref/level.gob"
    fresh="sh -c 'rm -rf $d/x && mkdir $d/x && ln $d/src/level.gob $d/x/level.gob'"
    echo "extract of $n textures ($(find "$d/ref" -type f | wc -l) files):"
    floors=()
    if [ -x "$floor" ]; then
        empty="sh -c 'rm -rf $d/f && mkdir $d/f'"
        floors=("$empty" "$floor tmpfile 1 $d/ref $d/f" "$empty" "$floor tmpfile 2 $d/ref $d/f"
            "$empty" "$floor create 1 $d/ref $d/f" "$empty" "$floor create 2 $d/ref $d/f")
    fi
    time_commands "$runs" \
        "rm -rf $d/copy" "cp -r $d/ref $d/copy" \
        "$fresh" "$cli extract $d/x/level.gob --max-files 1000000 -j 1" \
        "$fresh" "$cli extract $d/x/level.gob --max-files 1000000 -j 2" \
        "${floors[@]}"
    report "extract -j 2 / -j 1" 3 2 0.6
    scaling
    report "extract -j 2 / cp -r" 3 1 0.8
    report "extract -j 1 / cp -r" 2 1 "1.5"
    if [ -x "$floor" ]; then
        report "floor: unnamed files, 2 / 1 threads" 5 4 -
        report "floor: O_CREAT, 2 / 1 threads" 7 6 -
    fi
    for j in 1 2; do
        eval "$fresh"
        peak "extract -j $j" "$cli" extract "$d/x/level.gob" --max-files 1000000 -j "$j"
    done
    rm -rf "$d"
    echo
done

# A folder of 1,000 MATs (the bench container's textures, extracted and built
# back), exported, and their scripts built.
d=$work/folder
mkdir -p "$d/src" "$d/mats"
"$gen" gob "$d/src/level.gob" 1000
"$cli" extract "$d/src/level.gob" -j 1 >/dev/null
"$cli" build "$d/src"/*.veldos -j 1 >/dev/null
mv "$d/src"/*.mat "$d/mats/"
rm -rf "$d/src"
cp -r "$d/mats" "$d/scripts"
"$cli" export "$d/scripts"/*.mat -j 1 >/dev/null
rm "$d/scripts"/*.mat
freshExport="sh -c 'rm -rf $d/e && cp -r $d/mats $d/e'"
freshBuild="sh -c 'rm -f $d/scripts/*.mat'"
echo "export of 1000 MATs, build of their 1000 scripts:"
time_commands "$runs" \
    "$freshExport" "sh -c '$cli export $d/e/*.mat -j 1 >/dev/null'" \
    "$freshExport" "sh -c '$cli export $d/e/*.mat -j 2 >/dev/null'" \
    "$freshBuild" "sh -c '$cli build $d/scripts/*.veldos -j 1 >/dev/null'" \
    "$freshBuild" "sh -c '$cli build $d/scripts/*.veldos -j 2 >/dev/null'"
report "export -j 2 / -j 1" 2 1 0.6
scaling
report "build -j 2 / -j 1" 4 3 0.6
scaling
for j in 1 2; do
    eval "$freshExport"
    peak "export -j $j" sh -c "exec $cli export $d/e/*.mat -j $j"
    eval "$freshBuild"
    peak "build -j $j" sh -c "exec $cli build $d/scripts/*.veldos -j $j"
done
echo

# 100 PNGs (cells of the bench's textures, written as PNG) into 100 MATs.
mkdir -p "$d/png" "$d/out"
mats=("$d/mats"/*.mat)
cp "${mats[@]:0:100}" "$d/png/"
"$cli" export --image-format png "$d/png"/*.mat -j 1 >/dev/null
rm -f "$d/png"/*.mat "$d/png"/*.veldos "$d/png"/*_Mip*.png
echo "convert --out-dir of $(ls "$d/png" | wc -l) PNGs:"
time_commands "$runs" \
    "sh -c 'rm -rf $d/out && mkdir $d/out'" "sh -c '$cli convert --format INDEX --mips 2 --dither fs --out-dir $d/out $d/png/*.png -j 1 >/dev/null'" \
    "sh -c 'rm -rf $d/out && mkdir $d/out'" "sh -c '$cli convert --format INDEX --mips 2 --dither fs --out-dir $d/out $d/png/*.png -j 2 >/dev/null'"
report "convert -j 2 / -j 1" 2 1 0.6
scaling
for j in 1 2; do
    rm -rf "$d/out" && mkdir "$d/out"
    peak "convert -j $j" sh -c "exec $cli convert --format INDEX --mips 2 --dither fs --out-dir $d/out $d/png/*.png -j $j"
done
echo

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
report_misses
