#!/usr/bin/env bash
# The conversion run on the largest accepted source (32767 cards), against the floor
# of the same file work done by plain copies, and the run's peak memory.
#   bench/run_benchmark.sh [BUILD_DIR] [REPETITIONS]
# BUILD_DIR (default build) must hold an optimised (Release or RelWithDebInfo) build
# of bin/kqv3to4-convert.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
repetitions="${2:-7}"
tool="$(realpath "$build_dir/bin/kqv3to4-convert")"
make_source="$(realpath "$build_dir/bin/make_bench_source")"
for program in "$tool" "$make_source"; do
  [ -x "$program" ] || { echo "no $program: build it first (cmake --build $build_dir)" >&2; exit 1; }
done

scripts/install-packages.sh time

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/floor"
"$make_source" "$work/source.kqv"
source_size=$(stat -c %s "$work/source.kqv")

# The run once, for its summary, the target's size and its peak memory.
cd "$work/run"
/usr/bin/time -v -o "$work/time.txt" "$tool" "$work/source.kqv" "$work/run/target.KQ4" >"$work/summary.txt"
target_size=$(stat -c %s target.KQ4)
peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

run_once() {
  rm -f "$work/run/target.KQ4"
  local start end
  start=$(now_ns)
  "$tool" "$work/source.kqv" "$work/run/target.KQ4" >/dev/null
  end=$(now_ns)
  echo $((end - start))
}

# The file work of a run with nothing else: the working copy, the ordering's copy out
# and back, and a target of the same size.
floor_once() {
  cd "$work/floor"
  rm -f a b target
  local start end
  start=$(now_ns)
  cp "$work/source.kqv" a
  cp a b
  cp b a
  rm b
  head -c "$target_size" /dev/zero >target
  rm a
  end=$(now_ns)
  cd "$work/run"
  echo $((end - start))
}

run_times=()
floor_times=()
for ((i = 0; i < repetitions; i++)); do
  run_times+=("$(run_once)")
  floor_times+=("$(floor_once)")
done
run_ns=$(printf '%s\n' "${run_times[@]}" | median)
floor_ns=$(printf '%s\n' "${floor_times[@]}" | median)

echo "source: 32767 cards, $source_size bytes; target: $target_size bytes"
echo "run summary: $(tail -n 1 "$work/summary.txt")"
awk -v r="$run_ns" -v f="$floor_ns" -v n="$repetitions" 'BEGIN {
  printf "median of %d: run %.1f ms, plain copies %.1f ms, ratio %.2f (aim: at most 2)\n",
         n, r / 1e6, f / 1e6, r / f }'
awk -v k="$peak_kb" 'BEGIN { printf "peak memory of the run: %d kB = %.2f MB (aim: under 8 MB)\n", k, k / 1024 }'
