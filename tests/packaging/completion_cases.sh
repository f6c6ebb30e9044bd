#!/usr/bin/env bash
# Prints, for each command line given, what the batch tool's bash completion offers with
# the cursor at its end (sorted, on one line), in the current folder.
#   tests/packaging/completion_cases.sh COMPLETION_FILE 'kqv3to4-convert --fo' ...
set -uo pipefail
source /usr/share/bash-completion/bash_completion
source "$1"
shift
for line in "$@"; do
    COMP_LINE=$line
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kqv3to4_convert kqv3to4-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "$line|$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)"
done
