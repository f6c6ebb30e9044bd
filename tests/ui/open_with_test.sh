#!/usr/bin/env bash
# "Open with" as the desktop does it: the desktop entry's file type is the one the file
# type definition gives to version-3 files, and its Exec line, with the file in place of
# %f, started from elsewhere in a private X server. After the welcome window's OK the
# file is the source: the suggested target is accepted and the conversion writes it
# beside the file, with the counts line shown over the status.
# Usage: open_with_test.sh path/to/kqv3to4 path/to/kqv3to4.desktop path/to/kqv3to4.mime.xml sample.kqv
set -euo pipefail

program=$(realpath "$1")
desktop_entry=$2
mime_types=$3
sample=$(realpath "$4")
for tool in Xvfb xdotool xdpyinfo import convert-im6.q16; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh, which installs it"; exit 1; }
done
here=$(dirname "$(realpath "$0")")
source "$here/xsession.sh"

work=$(mktemp -d -t kqv3to4-open-with-XXXXXX)
trap 'stop_session; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output:" >&2
    cat "$work/program.log" >&2 || true
    exit 1
}

# The entry names the type that the definition makes of *.kqv (in any case: a glob is
# case-sensitive only when it says so), and passes one file.
entry_type=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$desktop_entry")
[ -n "$entry_type" ] || fail "the desktop entry names no file type"
grep -q "<mime-type type=\"$entry_type\">" "$mime_types" || fail "no definition of $entry_type"
grep -q '<glob pattern="\*\.kqv"/>' "$mime_types" || fail "the type does not take *.kqv"
! grep -q 'case-sensitive="true"' "$mime_types" || fail "*.KQV would not match"
exec_line=$(sed -n 's/^Exec=//p' "$desktop_entry")
[ "${exec_line#kqv3to4 }" = '%f' ] || fail "Exec is '$exec_line', not 'kqv3to4 %f'"

mkdir "$work/スコア" "$work/elsewhere"
file="$work/スコア/SCORE.KQV"
cp "$sample" "$file"

export XDG_RUNTIME_DIR="$work/xdg" XDG_CONFIG_HOME="$work/config"
start_xvfb || fail "no X server"
cd "$work/elsewhere"
"$program" "$file" >"$work/program.log" 2>&1 &
XSESSION_APP_PID=$!

welcome=$(wait_window 'ようこそKQV3to4へ')
[ -n "$welcome" ] || fail "welcome window did not appear"
click_twips "$welcome" 504 2268 1272 348  # OK
converter=$(wait_window 'KQV 3 to 4')
[ -n "$converter" ] || fail "converter window did not appear"
wait_window_count 1 || fail "welcome window did not close"

# Dark pixels in the counts line's place, between the target's name and the status.
counts_line_dark() {
    sleep 0.3
    import -window "$converter" "$work/shot.png"
    convert-im6.q16 "$work/shot.png" -crop 440x12+10+214 +repage -colorspace gray \
        -threshold 50% -negate -format '%[fx:mean]' info:
}
before=$(counts_line_dark)
awk "BEGIN { exit !($before == 0) }" || fail "something in the counts line's place before a run"

click_twips "$converter" 2520 1428 1692 432  # Command2, enabled by the given file
wait_window_count 2 || fail "the target's dialog did not open: no source was given"
xdotool key Return  # the suggested name, beside the given file
wait_window_count 1 || { xdotool key Return; wait_window_count 1; } || fail "dialog did not close"
click_twips "$converter" 4452 1428 1692 432  # Command4
target="$work/スコア/SCORE.KQ4"
for i in $(seq 200); do
    [ -s "$target" ] && [ ! -e "$work/スコア/_work.kqv" ] && break
    sleep 0.05
done
[ -s "$target" ] || fail "no target beside the given file"
records=$(( $(stat -c %s "$target") / 573 ))
[ -z "$(ls -A "$work/elsewhere")" ] || fail "working files where the program was started"

dark=$(counts_line_dark)
awk "BEGIN { exit !($dark > 0.02) }" || fail "no counts line over the status ($dark)"
echo "PASS: the desktop entry's type and Exec line; the given file converted to $records records beside it; counts line shown"
