#!/usr/bin/env bash
# Builds the conversion fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), and runs it for SECONDS seconds (default 60) on a
# temporary copy of the seed corpus. Exits non-zero on any finding; the input that
# caused it is kept in build-fuzz/.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

scripts/install-packages.sh clang libclang-rt-14-dev

# The conversion library's sources (kqvcore, this platform's files) with the target, in
# one compile.
mkdir -p build-fuzz
mapfile -t sources < <(ls src/failures/*.cpp src/system/*.cpp src/records/*.cpp src/conversion/*.cpp src/messages/*.cpp | grep -v -e '_windows\.cpp$' -e '/console_')
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -fno-omit-frame-pointer -Isrc "${sources[@]}" fuzz/convert_fuzz.cpp \
  -o build-fuzz/convert_fuzz

# What libFuzzer adds to the corpus stays out of the repository.
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp fuzz/corpus/* "$corpus"/

ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  build-fuzz/convert_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix=build-fuzz/ -print_final_stats=1 "$corpus"
