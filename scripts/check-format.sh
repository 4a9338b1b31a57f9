#!/usr/bin/env bash
# Checks that every C++ file of the project is formatted by .clang-format
# (clang-format 14, Debian's). With "fix", formats them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh clang-format-14
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^tests/data/')
if [ "${1:-}" = fix ]; then
    clang-format-14 -i "${files[@]}"
else
    clang-format-14 --dry-run -Werror "${files[@]}"
    echo "clang-format: ${#files[@]} files formatted"
fi
