# Shared by the whole-process benchmarks (bench/whole_commands.sh,
# bench/jobs.sh): sourced, not run. Commands are timed with hyperfine against
# a baseline in one run; each ratio is printed with its goal and PASS or MISS,
# and the count of misses kept in $misses.

misses=0

# Exits with a message unless hyperfine, GNU time and the given programs are
# there. $1 names the script for the message.
require_tools() {
    local script=$1
    shift
    local tool
    for tool in hyperfine /usr/bin/time "$@"; do
        command -v "$tool" >/dev/null || {
            echo "$script: $tool not found (hyperfine: apt-get install hyperfine; time: apt-get install time;" \
                "veldo-cli and make-bench-inputs: build first)" >&2
            exit 2
        }
    done
}

# A temporary folder for the inputs and outputs, $work, removed at the end.
make_work_dir() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT
}

# Runs hyperfine over pairs of (prepare, command) and prints nothing. This
# machine is shared: a command timed in one block of runs and its baseline in
# the next can meet different loads. So the runs are made in rounds of a few
# runs of every command, one round after another; each round's medians go to
# $work/round<i>.csv, and a ratio is the median over the rounds of the
# ratio within each round.
time_commands() {
    local n=$1
    shift
    local args=()
    while (($#)); do
        args+=(--prepare "$1" "$2")
        shift 2
    done
    local per_round=3
    rounds=$(((n + per_round - 1) / per_round))
    ((rounds < 3)) && rounds=3
    rm -f "$work"/round*.csv
    local i
    for ((i = 1; i <= rounds; i++)); do
        # hyperfine's warnings about outliers are expected on a shared machine.
        hyperfine -N --style none --warmup 1 --runs "$per_round" --export-csv "$work/round$i.csv" "${args[@]}" \
            >/dev/null 2>"$work/hyperfine.log" || {
            cat "$work/hyperfine.log" >&2
            exit 1
        }
    done
}

# Prints "label  ratio  (goal)  PASS|MISS" (a goal of "-": a measurement
# only, neither passed nor missed) for rows $2 (command) over $3
# (baseline), counted from 1 in the order given to time_commands: the median
# over the rounds of the ratio of their medians, with the median over the
# rounds of each command's median. Leaves the ratio in $ratio.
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
            if (g == "-") {
                printf "  %-34s %6.2fx  (no goal; %8.2f ms vs %8.2f ms; %d rounds)\n", l, ratio,
                    median(c, nc) * 1000, median(b, nb) * 1000, nc
                printf "%.6f\n", ratio > "/dev/stderr"
                exit 0
            }
            printf "  %-34s %6.2fx  (goal <= %sx; %8.2f ms vs %8.2f ms; %d rounds)  %s\n", l, ratio, g,
                median(c, nc) * 1000, median(b, nb) * 1000, nc, (ratio <= g ? "PASS" : "MISS")
            printf "%.6f\n", ratio > "/dev/stderr"
            exit (ratio <= g ? 0 : 1)
        }' "$work"/round*.csv 2>"$work/ratio" || misses=$((misses + 1))
    ratio=$(cat "$work/ratio")
}

# Peak resident memory of a command, in KB.
peak_kb() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}


# The closing line: how many goals were missed.
report_misses() {
    if ((misses)); then
        echo "$misses goal(s) missed"
    else
        echo "every goal met"
    fi
}
