#!/usr/bin/env bash
# --dump of the largest accepted files, 32767 version-3 cards and their conversion,
# timed next to the conversion run of the same source, and the dumps' peak memory next
# to that of a dump of one card (a dump streams: its memory must not grow with the file).
#   bench/run_dump_benchmark.sh [BUILD_DIR] [REPETITIONS]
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
cd "$work"
"$make_source" source.kqv
"$tool" source.kqv target.KQ4 >/dev/null
head -c 450 source.kqv >one.kqv

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The commands measured, the conversion first; each repetition runs them all in turn,
# so that a slower spell of the machine touches every one alike.
names=("conversion run")
commands=("$tool source.kqv target2.KQ4")
for file in source.kqv target.KQ4; do
  for format in jsonl csv; do
    names+=("--dump $file --format $format")
    commands+=("$tool --dump $file --format $format")
  done
done

declare -A times
for ((i = 0; i < repetitions; i++)); do
  for k in "${!commands[@]}"; do
    rm -f target2.KQ4
    start=$(now_ns)
    ${commands[$k]} >out
    end=$(now_ns)
    times[$k]+="$((end - start)) "
  done
done

peak_mb() {
  rm -f target2.KQ4
  /usr/bin/time -f %M -o peak.txt "$@" >out
  awk -v k="$(cat peak.txt)" 'BEGIN { printf "%.2f", k / 1024 }'
}

echo "source: 32767 cards, $(stat -c %s source.kqv) bytes; its conversion: $(stat -c %s target.KQ4) bytes"
echo "median of $repetitions; output to a file; ratio to the conversion run; peak memory of one run"
printf '%-34s %10s %7s %12s %10s\n' "" "time (ms)" "ratio" "output (MB)" "peak (MB)"
convert_ns=$(printf '%s\n' ${times[0]} | median)
for k in "${!commands[@]}"; do
  ns=$(printf '%s\n' ${times[$k]} | median)
  peak=$(peak_mb ${commands[$k]})
  size=""
  [ "$k" -gt 0 ] && size=$(awk -v s="$(stat -c %s out)" 'BEGIN { printf "%.1f", s / 1e6 }')
  printf '%-34s %10.1f %7.2f %12s %10s\n' "${names[$k]}" \
    "$(awk -v n="$ns" 'BEGIN { print n / 1e6 }')" "$(awk -v n="$ns" -v c="$convert_ns" 'BEGIN { print n / c }')" \
    "$size" "$peak"
done
printf '%-34s %10s %7s %12s %10s\n' "--dump one.kqv (one card)" "" "" "" "$(peak_mb "$tool" --dump one.kqv)"
