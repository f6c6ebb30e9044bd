#!/usr/bin/env bash
# The conversion run on the largest accepted source (32767 cards), against the floor
# of the same file work done by plain copies in one process, and the batch tool's peak
# memory on the same source.
#   bench/run_benchmark.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR (default build) must hold an optimised (Release or RelWithDebInfo) build.
# The files are written inside BUILD_DIR, on the disk the project lives on, so that the
# syncs cost what they cost there.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
rounds="${2:-15}"
tool="$(realpath "$build_dir/bin/kqv3to4-convert")"
make_source="$(realpath "$build_dir/bin/make_bench_source")"
benchmark="$(realpath "$build_dir/bin/run_benchmark")"
for program in "$tool" "$make_source" "$benchmark"; do
  [ -x "$program" ] || { echo "no $program: build it first (cmake --build $build_dir)" >&2; exit 1; }
done

scripts/install-packages.sh time

work="$(mktemp -d "$(realpath "$build_dir")/bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$make_source" "$work/source.kqv"

"$benchmark" "$work/source.kqv" "$work/rounds" "$rounds"

# Peak memory of the batch tool, a process of its own.
mkdir "$work/memory"
cd "$work/memory"
/usr/bin/time -v -o "$work/time.txt" "$tool" "$work/source.kqv" target.KQ4 >/dev/null
peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
source_kb=$(( $(stat -c %s "$work/source.kqv") / 1024 ))
awk -v k="$peak_kb" -v s="$source_kb" 'BEGIN {
  printf "peak memory of the batch tool: %.1f MB = the source (%.1f MB) + %.1f MB (aim: at most + 8 MB)\n",
         k / 1024, s / 1024, (k - s) / 1024 }'
