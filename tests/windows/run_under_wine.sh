#!/usr/bin/env bash
# Runs a Windows test program under wine for ctest. Listing its cases (--gtest_list_tests),
# the program ends its lines as Windows does: the carriage returns are taken off, or they
# would end up in the cases' names.
# A program that wine failed to start at all (not a line of GoogleTest's came out) is
# started once more: under load wine now and then fails a start, which says nothing of
# the test; a test that ran and failed is never run again.
#   tests/windows/run_under_wine.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
for argument in "$@"; do
    if [ "$argument" = --gtest_list_tests ]; then
        wine "$@" | tr -d '\r'
        exit
    fi
done
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2; do
    status=0
    wine "$@" >"$output" || status=$?
    if [ "$status" -eq 0 ] || grep -q '^\[==========\]' "$output"; then
        break
    fi
    echo "wine did not start $1 (exit $status, attempt $attempt)" >&2
done
cat "$output"
exit "$status"
