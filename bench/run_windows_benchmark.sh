#!/usr/bin/env bash
# The whole run on the largest accepted source (32767 cards) by the Linux build and by
# the Windows build under wine: the median of REPETITIONS timed runs of each batch tool
# on the same source, in the page cache. Starts (and stops) a wine prefix of its own in
# WINDOWS_BUILD/wine.
#   bench/run_windows_benchmark.sh [LINUX_BUILD] [WINDOWS_BUILD] [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build="${1:-build}"
windows_build="${2:-build-windows}"
repetitions="${3:-11}"
linux_tool="$(realpath "$linux_build/bin/kqv3to4-convert")"
make_source="$(realpath "$linux_build/bin/make_bench_source")"
windows_tool="$(realpath "$windows_build/bin/kqv3to4-convert.exe")"
for program in "$linux_tool" "$make_source" "$windows_tool"; do
  [ -f "$program" ] || { echo "no $program: build it first" >&2; exit 1; }
done

source tests/windows/wine_session.sh
start_wine "$windows_build/wine"
work="$(mktemp -d)"
trap 'stop_wine; rm -rf "$work"' EXIT
"$make_source" "$work/source.kqv"
cd "$work"

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
time_once() {
  rm -f target.KQ4
  local start end
  start=$(now_ns)
  "$@" source.kqv target.KQ4 </dev/null >/dev/null
  end=$(now_ns)
  echo $((end - start))
}
# A program that starts and ends at once: what wine adds to every start.
time_start() {
  local start end
  start=$(now_ns)
  wine "$windows_tool" --version </dev/null >/dev/null
  end=$(now_ns)
  echo $((end - start))
}

wine "$windows_tool" source.kqv target.KQ4 </dev/null >/dev/null  # warms the page cache and wine
linux_times=() windows_times=() start_times=()
for ((i = 0; i < repetitions; i++)); do
  linux_times+=("$(time_once "$linux_tool")")
  windows_times+=("$(time_once wine "$windows_tool")")
  start_times+=("$(time_start)")
done
ms() { printf '%s\n' "$@" | median | awk '{ printf "%.0f ms", $1 / 1e6 }'; }
echo "32767 cards, $(stat -c %s source.kqv) bytes, median of $repetitions:"
echo "  Linux build:             $(ms "${linux_times[@]}")"
echo "  Windows build (wine):    $(ms "${windows_times[@]}")"
echo "  wine start alone (--version): $(ms "${start_times[@]}")"
