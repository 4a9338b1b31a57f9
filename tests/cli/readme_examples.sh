#!/usr/bin/env bash
# Runs the `veldo-cli ...` example of every command in the README's table, in the order the README
# gives them, from the source folder, as a user would type them. The only
# change: /tmp/ is a fresh folder of this run, so runs never meet.
# Usage: readme_examples.sh VELDO_CLI SOURCE_DIR
set -euo pipefail
cli="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$src"
examples="$(grep '^| `' README.md | grep -o '`veldo-cli [^`]*` |$' | sed 's/` |$//; s/^`//')"
count=0
while IFS= read -r example; do
    [ -n "$example" ] || continue
    line="${example//\/tmp\//$work/}"
    line="${line/#veldo-cli/\"\$cli\"}"
    status=0
    out="$(eval "$line" 2>&1)" || status=$?
    # diff says "they differ" with status 1, as diff(1) does.
    [[ $example == "veldo-cli diff "* && $status -eq 1 ]] && status=0
    if [ "$status" -ne 0 ]; then
        echo "README example failed: $example" >&2
        echo "$out" >&2
        exit 1
    fi
    count=$((count + 1))
done <<<"$examples"
# Every command of the tool has its example.
[ "$count" -ge 10 ] || { echo "only $count README examples found" >&2; exit 1; }
echo "$count README examples ran"
