#!/usr/bin/env bash
# Builds the conversion fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang; the sanitize preset, into build-sanitize/, where the
# tests under the sanitizers are built too), and runs it for SECONDS seconds (default 60)
# on a temporary copy of the seed corpus. Exits non-zero on any finding; the input that
# caused it is kept in build-sanitize/.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

scripts/install-packages.sh cmake ninja-build clang libclang-rt-14-dev
cmake --preset sanitize
cmake --build --preset fuzz

# What libFuzzer adds to the corpus stays out of the repository.
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp fuzz/corpus/* "$corpus"/

ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  build-sanitize/bin/convert_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build-sanitize/ -print_final_stats=1 "$corpus"
