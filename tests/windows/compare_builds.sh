#!/usr/bin/env bash
# The Windows build under wine gives the Linux build's results byte for byte: the sample,
# the largest accepted source (32767 cards), and a file whose folder and name are
# Japanese, converted under a Japanese code page (932). Works in a folder of the Windows
# build; needs the wine session of scripts/test-windows.sh (or one like it).
#   tests/windows/compare_builds.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
linux_tool="$(realpath "$1/bin/kqv3to4-convert")"
make_source="$(realpath "$1/bin/make_bench_source")"
windows_tool="$(realpath "$2/bin/kqv3to4-convert.exe")"
for program in "$linux_tool" "$make_source" "$windows_tool"; do
  [ -x "$program" ] || [ -f "$program" ] || { echo "no $program: build it first" >&2; exit 1; }
done
work="$(realpath -m "$2/compare")"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
failures=0
# How wine is started; the Japanese comparison adds its locale.
wine_runner=(env LC_MESSAGES=C wine)

# Converts $1 (a path from inside the run folders) with both builds, each in its own
# folder, and compares targets, output and exit status.
compare() {
  local name="$1" source="$2" target="$3"
  local linux_status=0 windows_status=0
  # Both speak English (the tool speaks Japanese when the locale's messages are Japanese).
  (cd "$work/linux" && LC_MESSAGES=C "$linux_tool" "$source" "$target" >out.txt 2>err.txt) ||
    linux_status=$?
  (cd "$work/windows" && "${wine_runner[@]}" "$windows_tool" "$source" "$target" </dev/null >out.txt 2>err.txt) ||
    windows_status=$?
  if [ "$linux_status" = 0 ] && [ "$windows_status" = 0 ] &&
    cmp -s "$work/linux/$target" "$work/windows/$target" &&
    cmp -s "$work/linux/out.txt" "$work/windows/out.txt"; then
    echo "same: $name ($(stat -c %s "$work/linux/$target") bytes)"
  else
    echo "DIFFERENT: $name (exit $linux_status on Linux, $windows_status on Windows)" >&2
    cat "$work/linux/err.txt" "$work/windows/err.txt" >&2
    failures=$((failures + 1))
  fi
  rm -f "$work/linux/$target" "$work/windows/$target"
}

echo "=== Linux and Windows builds compared"
cp examples/sample.kqv "$work/sample.kqv"
compare "examples/sample.kqv" ../sample.kqv sample.KQ4

"$make_source" "$work/bench.kqv"
compare "32767 cards" ../bench.kqv bench.KQ4

# A private Japanese locale: wine then uses code page 932 as the ANSI code page.
scripts/install-packages.sh locales
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" ||
  [ -f "$work/locale/ja_JP.UTF-8/LC_CTYPE" ]
folder="スコア 1995"
for side in linux windows; do
  mkdir -p "$work/$side/$folder"
  cp examples/sample.kqv "$work/$side/$folder/記録.KQV"
done
# Under this locale wine's ANSI code page is 932, so a narrow argv would lose the names.
# Its messages stay English, as the comparisons expect.
wine_runner=(env LOCPATH="$work/locale" LANG=ja_JP.UTF-8 LC_MESSAGES=C wine)
compare "Japanese folder and name, code page 932" "$folder/記録.KQV" "$folder/記録.KQ4"
# A refusal names the file as given: the message's UTF-8 bytes hold the Japanese name.
if (cd "$work/windows" && "${wine_runner[@]}" "$windows_tool" "$folder/記録.KQV" </dev/null \
  "$folder/記録.KQV" 2>err.txt); then
  echo "DIFFERENT: the same file given twice was converted" >&2
  failures=$((failures + 1))
elif grep -q "'$folder/記録.KQV'" "$work/windows/err.txt"; then
  echo "same: a refusal names the Japanese file as given"
else
  echo "DIFFERENT: the message lost the Japanese name:" >&2
  cat "$work/windows/err.txt" >&2
  failures=$((failures + 1))
fi

if [ "$failures" != 0 ]; then
  echo "$failures comparisons differ" >&2
  exit 1
fi
