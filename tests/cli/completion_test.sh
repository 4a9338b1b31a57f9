#!/usr/bin/env bash
# The bash completion of veldo-cli against the program itself: every
# subcommand its --help lists, every option of each subcommand's --help, and
# the format names convert's --help gives are offered.
# Usage: completion_test.sh VELDO_CLI SOURCE_DIR
set -uo pipefail
cli="$1"
src="$2"
helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || { echo "bash-completion is not installed ($helpers)" >&2; exit 1; }
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$src/packaging/veldo-cli.bash-completion"

failures=0
# The words offered for a command line whose last word is being typed.
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _veldo_cli veldo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}
expect_offered() { # WORD COMMAND-LINE...
    local word="$1"
    shift
    local words
    words="$(offered "$@")"
    if ! grep -qxF -- "$word" <<<"$words"; then
        echo "completion of '$*' does not offer $word" >&2
        failures=$((failures + 1))
    fi
}

commands="$("$cli" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')"
[ -n "$commands" ] || { echo "no subcommands in veldo-cli --help" >&2; exit 1; }
for c in $commands; do
    expect_offered "$c" veldo-cli ""
    for option in $("$cli" "$c" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
        expect_offered "$option" veldo-cli "$c" --
    done
done
for option in $("$cli" --help | sed '/^Subcommands:/,$d' | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    expect_offered "$option" veldo-cli --
done
# The subcommand is found after the program's own options.
expect_offered --json veldo-cli --max-pixels 100 info --j
for format in $("$cli" convert --help | grep -o '\b[A-Z][A-Z0-9]*[0-9]\{3,4\}\b\|\bINDEX[A-Z]*\b' | sort -u); do
    expect_offered "$format" veldo-cli convert a.png b.mat --format ""
done
expect_offered ordered veldo-cli convert --dither o
expect_offered png veldo-cli export --image-format p
if ((failures)); then
    echo "$failures completions missing" >&2
    exit 1
fi
echo "completion offers every subcommand, option and format name"
