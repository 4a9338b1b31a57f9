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
build=${1:-$root/build/release}
cli=${VELDO_CLI:-$build/veldo-cli}
gen=$build/make-bench-inputs
counts=${COUNTS-1000 10000}
runs=${RUNS:-6}

for tool in hyperfine /usr/bin/time "$cli" "$gen"; do
    command -v "$tool" >/dev/null || {
        echo "jobs.sh: $tool not found (hyperfine, GNU time; veldo-cli and make-bench-inputs: build first)" >&2
        exit 2
    }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/veldo-jobs-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
misses=0
echo "veldo-cli: $cli; cores: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# hyperfine over (prepare, command) pairs in rounds of 3 runs each; each
# round's medians in $work/round<i>.csv.
time_commands() {
    local n=$1
    shift
    local args=()
    while (($#)); do
        args+=(--prepare "$1" "$2")
        shift 2
    done
    local rounds=$(((n + 2) / 3)) i
    ((rounds < 3)) && rounds=3
    rm -f "$work"/round*.csv
    for ((i = 1; i <= rounds; i++)); do
        hyperfine -N --style none --warmup 1 --runs 3 --export-csv "$work/round$i.csv" "${args[@]}" \
            >/dev/null 2>"$work/hyperfine.log" || {
            cat "$work/hyperfine.log" >&2
            exit 1
        }
    done
}

# "label  ratio (goal)  PASS|MISS": the median over the rounds of the ratio of
# row $2 to row $3 (counted from 1 in the order given to time_commands).
report() {
    local label=$1 row=$2 base=$3 goal=$4
    awk -F, -v l="$label" -v row="$row" -v base="$base" -v g="$goal" '
        function median(a, n,    i, j, t) {
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        FNR == row + 1 { c[++nc] = $4 }
        FNR == base + 1 { b[++nb] = $4 }
        END {
            for (i = 1; i <= nc; i++) r[i] = c[i] / b[i]
            ratio = median(r, nc)
            printf "  %-30s %6.2fx  (goal <= %sx; %8.1f ms vs %8.1f ms)  %s\n", l, ratio, g,
                median(c, nc) * 1000, median(b, nb) * 1000, (ratio <= g ? "PASS" : "MISS")
            if (l ~ /-j 2 \/ -j 1/ && ratio > 0) {
                s2 = 1 / ratio; f = 2 / s2 - 1; if (f < 0) f = 0; if (f > 1) f = 1
                printf "  %-30s speed-up %.2f on 2 workers; serial share %.2f; expected %.1fx on 8 cores, %.1fx on 16\n",
                    "", s2, f, 1 / (f + (1 - f) / 8), 1 / (f + (1 - f) / 16)
            }
            exit (ratio <= g ? 0 : 1)
        }' "$work"/round*.csv || misses=$((misses + 1))
}

peak() {
    local label=$1
    shift
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' -v l="$label" '/Maximum resident set size/ {
        printf "  %-30s peak memory %.1f MB\n", l, $2 / 1024 }'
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
    time_commands "$runs" \
        "rm -rf $d/copy" "cp -r $d/ref $d/copy" \
        "$fresh" "$cli extract $d/x/level.gob --max-files 1000000 -j 1" \
        "$fresh" "$cli extract $d/x/level.gob --max-files 1000000 -j 2"
    report "extract -j 2 / -j 1" 3 2 0.6
    report "extract -j 2 / cp -r" 3 1 0.8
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
report "build -j 2 / -j 1" 4 3 0.6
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
for j in 1 2; do
    rm -rf "$d/out" && mkdir "$d/out"
    peak "convert -j $j" sh -c "exec $cli convert --format INDEX --mips 2 --dither fs --out-dir $d/out $d/png/*.png -j $j"
done
echo

if ((misses)); then
    echo "$misses goal(s) missed"
else
    echo "every goal met"
fi
