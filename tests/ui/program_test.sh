#!/usr/bin/env bash
# The real program in a private X server, driven as a user would: started from a folder
# it cannot write to, as from a desktop launcher; OK in the welcome window; F1 for the
# help and Escape to close it; a version-3 file typed into the dialog, the suggested
# target accepted, the conversion (its working files beside the chosen files), a second
# conversion that fails, then END. Checks the target file, the working files, the
# status text before and after the failure, the message box and the end.
# Usage: program_test.sh path/to/kqv3to4
set -euo pipefail

program=$(realpath "$1")
for tool in Xvfb xdotool xdpyinfo import convert-im6.q16; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh, which installs it"; exit 1; }
done
here=$(dirname "$(realpath "$0")")
source "$here/xsession.sh"

work=$(mktemp -d -t kqv3to4-test-XXXXXX)  # no dot: the suggested name ends at the first one
cleanup() {
    stop_session
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    local shot="${TMPDIR:-/tmp}/kqv3to4-program-test-failure.png"
    import -window root "$shot" 2>/dev/null && echo "screen at the failure: $shot" >&2
    local window
    for window in $(xdotool search --onlyvisible --pid "$XSESSION_APP_PID" 2>/dev/null); do
        echo "visible window: $(xdotool getwindowname "$window" 2>/dev/null)" \
            "$(xdotool getwindowgeometry "$window" 2>/dev/null | tr '\n' ' ')" >&2
    done
    echo "--- program output:" >&2
    cat "$work/program.log" >&2 || true
    exit 1
}

# A version-3 card: 450 bytes of fixed-width text. Arguments: year month day place score.
card() {
    local scores="" figure_b="" figure_c="" figure_d="" hole
    for hole in $(seq 18); do
        scores+=$(printf '%-2s' "$5")
        figure_b+='*  '
        figure_c+='4 '
        figure_d+='* '
    done
    scores+='  ' figure_b+='   ' figure_c+='  ' figure_d+='  '
    printf '%-2s%-4s%-2s%-2s%-1s%-1s%-1s%-2s%-1s%-78s%-30s%-1s%-20s%-20s' \
        01 "$1" "$2" "$3" 0 0 0 10 ' ' 'practice round' "$4" 0 OUT IN
    printf '%s%s%s%s%-5s%-5s%-72s%-12s%-3s%-3s%-3s%-5s%-3s%-3s' \
        "$scores" "$figure_b" "$figure_c" "$figure_d" 72.0 113 '' '' 90 45 '*' '*' 80 ''
}

cd "$work"
mkdir data
{ card 1998 05 17 'Green Hills' 5; card 1997 11 02 'Lake Side' 4; card 1998 01 09 'River' 6; } \
    >data/scores.KQV
[ "$(stat -c %s data/scores.KQV)" -eq $((3 * 450)) ] || fail "test input is not 3 cards"

# A folder the program cannot write to. Root writes to any folder that it may read, so
# root takes /proc/driver, an empty folder where nothing can be made.
unwritable="$work/read-only"
mkdir "$unwritable"
chmod 555 "$unwritable"
if touch "$unwritable/probe" 2>/dev/null; then
    rm -f "$unwritable/probe"
    unwritable=/proc/driver
fi
! touch "$unwritable/probe" 2>/dev/null || fail "no folder that cannot be written to"

export XDG_RUNTIME_DIR="$work/xdg"
# Qt's own settings (the file dialog's last folder) stay with this test.
export XDG_CONFIG_HOME="$work/config"
start_xvfb || fail "no X server"
pushd "$unwritable" >/dev/null
start_program "$program" "$work/program.log"
popd >/dev/null

welcome=$(wait_window 'ようこそKQV3to4へ')
[ -n "$welcome" ] || fail "welcome window did not appear"
click_twips "$welcome" 504 2268 1272 348  # OK
converter=$(wait_window 'KQV 3 to 4')
[ -n "$converter" ] || fail "converter window did not appear"
wait_window_count 1 || fail "welcome window did not close"

# F1 on the first button, which has the focus, opens the help; Escape closes it.
xdotool mousemove --window "$converter" 4 4 click 1  # the window's empty corner
xdotool key F1
help=$(wait_window 'KQV3to4 ヘルプ - .*')
[ -n "$help" ] || fail "F1 did not open the help"
wait_window_count 2 || fail "no help window"
xdotool key Escape
wait_window_count 1 || fail "Escape did not close the help"

# Chooses a file in the open dialog: types $1 over the preset name when given, then
# Return (retried once).
choose_in_dialog() {
    wait_window_count 2 || fail "file dialog did not open"
    if [ -n "${1:-}" ]; then
        xdotool key ctrl+a
        xdotool type --delay 12 "$1"
    fi
    xdotool key Return
    wait_window_count 1 || { xdotool key Return; wait_window_count 1; } ||
        fail "file dialog did not close"
}

click_twips "$converter" 588 1428 1692 432  # Command1, the version-3 file
choose_in_dialog "$work/data/scores.KQV"
click_twips "$converter" 2520 1428 1692 432  # Command2: accept the suggested name
choose_in_dialog ""

# Red pixels around the status label Label7 (red text) tell whether it shows a text: red,
# however dark the theme's background makes the program draw it.
status_red_fraction() {
    import -window "$converter" "$work/shot.png"
    convert-im6.q16 "$work/shot.png" -crop 300x26+80+227 +repage \
        -fx '(r > 0.5 && g < 0.1 && b < 0.1) ? 1 : 0' -format '%[fx:mean]' info:
}
# The status area's picture, to tell one text in it from another.
status_picture() {
    import -window "$converter" "$work/shot.png"
    convert-im6.q16 "$work/shot.png" -crop 300x26+80+227 +repage rgb:- | md5sum
}
awk "BEGIN { exit !($(status_red_fraction) == 0) }" || fail "status shown before the run"

click_twips "$converter" 4452 1428 1692 432  # Command4, the conversion
target="$work/data/scores.KQ4"
for i in $(seq 200); do
    [ -s "$target" ] && [ ! -e data/_work.kqv ] && break
    sleep 0.05
done
[ -s "$target" ] || fail "no target file"
size=$(stat -c %s "$target")
[ $((size % 573)) -eq 0 ] && [ "$size" -le $((3 * 573)) ] || fail "target has $size bytes"
[ "$(head -c 3 "$target")" = KQ4 ] || fail "target does not begin with KQ4"
for leftover in _work.kqv __temp.tmp tmp_tmp.tmp; do
    [ ! -e "data/$leftover" ] || fail "working file $leftover left behind"
done
red=0
for i in $(seq 40); do
    red=$(status_red_fraction)
    awk "BEGIN { exit !($red > 0.01) }" && break
    sleep 0.05
done
awk "BEGIN { exit !($red > 0.01) }" || fail "no status text after the run"
completed_status=$(status_picture)

# A target in a folder that does not exist: the run fails, a message box says so, the
# earlier success is no longer shown, and nothing is lost; the program keeps running.
converted=$(md5sum <"$target")
click_twips "$converter" 2520 1428 1692 432  # Command2
choose_in_dialog "$work/no-such-folder/out.KQ4"
click_twips "$converter" 4452 1428 1692 432  # Command4
wait_window_count 2 || fail "no message box for the failed run"
xdotool key Return  # the message box's OK
wait_window_count 1 || fail "message box did not close"
# The status now says the conversion failed, in place of the success.
[ "$(status_picture)" != "$completed_status" ] || fail "success still shown after the failure"
awk "BEGIN { exit !($(status_red_fraction) > 0.01) }" || fail "no failure shown in the status"
[ ! -e "$work/no-such-folder" ] || fail "the failed run made a folder"
[ "$(md5sum <"$target")" = "$converted" ] || fail "the failed run changed the earlier target"
for leftover in _work.kqv __temp.tmp tmp_tmp.tmp; do
    [ ! -e "data/$leftover" ] || fail "working file $leftover left behind by the failed run"
done

# Whether the program still runs: an ended process that the shell has not yet reaped
# (a zombie) has ended.
program_running() {
    local state
    state=$(awk '{ print $3 }' "/proc/$XSESSION_APP_PID/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}
click_twips "$converter" 1680 4032 1692 432  # Command3, END
ended_within=""
for i in $(seq 100); do
    program_running || { ended_within=$(( (i - 1) * 20 )); break; }
    sleep 0.02
done
[ -n "$ended_within" ] || fail "program still running 2 s after END"
[ "$ended_within" -le 1000 ] || fail "program ended only $ended_within ms after END"
wait "$XSESSION_APP_PID" || fail "program ended with status $?"
XSESSION_APP_PID=""
echo "PASS: started in $unwritable, help by F1, $size bytes written ($((size / 573)) records) beside the chosen files, status shown, failed run reported and the status cleared, program ended within $ended_within ms of END"
