#!/usr/bin/env bash
# Runs a Windows test program under wine for ctest. Listing its cases (--gtest_list_tests),
# the program ends its lines as Windows does: the carriage returns are taken off, or they
# would end up in the cases' names.
#   tests/windows/run_under_wine.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
for argument in "$@"; do
    if [ "$argument" = --gtest_list_tests ]; then
        wine "$@" | tr -d '\r'
        exit
    fi
done
exec wine "$@"
