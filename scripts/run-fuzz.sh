#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for the
# given number of seconds (default 30) from seeds made by the test fixtures.
# Findings are written to build/fuzz/findings/; the script fails on any.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
scripts/setup-deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"
corpus=build/fuzz/corpus
findings=build/fuzz/findings
mkdir -p "$corpus" "$findings"
build/fuzz/fuzz/make_fuzz_seeds "$corpus"
status=0
for target in mat bmp png cmp gob baf script roundtrip build thumbnail; do
    echo "== fuzz_$target for ${seconds}s"
    mkdir -p "$corpus/$target"
    if ! build/fuzz/fuzz/fuzz_$target "$corpus/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/${target}-" -print_final_stats=1 2>build/fuzz/fuzz_$target.log; then
        status=1
        tail -40 build/fuzz/fuzz_$target.log
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|cov:' build/fuzz/fuzz_$target.log | tail -3 || true
done
exit $status
