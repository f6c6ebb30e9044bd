#!/usr/bin/env bash
# kqv3to4.exe under wine, driven with xdotool as a person would: the welcome window at
# its place, OK, the converter window centred, the version-3 file typed into the
# platform's open dialog (under its own caption), the suggested target accepted, the
# conversion (the target compared byte for byte with the Linux batch tool's), a failing
# second run with its message box and the program still running, F1 on the help button,
# Escape, the question before replacing the target answered No by Return, END.
# Checks on screenshots that the Japanese texts are drawn, not boxes.
# Needs the wine session and X server of scripts/test-windows.sh (DISPLAY, WINEPREFIX
# with the fonts of configure_wine_windows).
#   tests/windows/program_test.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
linux_tool=$(realpath "$1/bin/kqv3to4-convert")
program=$(realpath "$2/bin/kqv3to4.exe")
for tool in xdotool import convert-im6.q16; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/build-windows.sh" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] && [ -n "${WINEPREFIX:-}" ] || { echo "no X server or wine prefix" >&2; exit 1; }

work=$(mktemp -d -t kqv3to4-wine-XXXXXX)  # no dot: the suggested name ends at the first one
source tests/windows/driving.sh
windows_path() {  # the Linux path $1 as the program sees it, on drive Z:
    printf 'Z:%s' "${1//\//\\}"
}

# The darkest row's share of dark pixels in a screenshot area (WxH+X+Y) of window $1.
# A text drawn with no font for it is a row of boxes: their top and bottom lines make a
# row nearly all dark. Drawn glyphs stay well below.
darkest_row() {
    import -window "$1" "$work/shot.png"
    convert-im6.q16 "$work/shot.png" -crop "$2" +repage -colorspace gray -threshold 50% -negate \
        -filter box -resize "1x$(echo "$2" | sed 's/^[0-9]*x\([0-9]*\).*/\1/')!" \
        -format '%[fx:maxima]' info:
}
expect_glyphs() {  # window, area, what
    local dark
    dark=$(darkest_row "$1" "$2")
    awk "BEGIN { exit !($dark > 0.05 && $dark < 0.6) }" ||
        fail "$3: the Japanese text is not drawn as glyphs (darkest row $dark)"
}
# Share of red pixels in area $2 of window $1: red however dark the system's background
# colour makes the program draw it.
red_share() {
    import -window "$1" "$work/shot.png"
    convert-im6.q16 "$work/shot.png" -crop "$2" +repage \
        -fx '(r > 0.5 && g < 0.1 && b < 0.1) ? 1 : 0' -format '%[fx:mean]' info:
}

mkdir -p "$work/data"
cp examples/sample.kqv "$work/data/scores.KQV"
"$linux_tool" "$work/data/scores.KQV" "$work/expected.KQ4" >/dev/null

cd "$work"  # until a file is chosen, the working files would go here
wine "$program" >"$work/program.log" 2>&1 &
app_pid=$!

welcome=$(wait_window 'ようこそKQV3to4へ')
[ -n "$welcome" ] || fail "welcome window did not appear"
read -r x y width height <<<"$(geometry "$welcome")"
[ "$x $y" = "178 230" ] || fail "welcome window at $x,$y, not at 178,230 (2676,3444 twips)"
[ "$width" -ge 351 ] && [ "$width" -le 371 ] && [ "$height" -ge 194 ] && [ "$height" -le 234 ] ||
    fail "welcome window of ${width}x$height for a client area of 351x194"
sleep 0.5  # painted
border=$(((width - 351) / 2))
caption=$((height - 194 - 2 * border))
# Label3, "データコンバーターです。", at 1680,924 twips
expect_glyphs "$welcome" "150x14+$((border + 112))+$((border + caption + 61))" "welcome window"
click_control "$welcome" 351 194 504 2268 1272 348  # OK

converter=$(wait_window 'KQV 3 to 4')
[ -n "$converter" ] || fail "converter window did not appear"
wait_window_gone 'ようこそKQV3to4へ' || fail "welcome window did not close"
read -r x y width height <<<"$(geometry "$converter")"
screen_width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
screen_height=$(xdotool getdisplaygeometry | cut -d' ' -f2)
centre_x=$(((screen_width - width) / 2))
centre_y=$(((screen_height - height) / 2))
[ $((x - centre_x)) -ge 0 ] && [ $((x - centre_x)) -le 1 ] && [ $((y - centre_y)) -ge 0 ] &&
    [ $((y - centre_y)) -le 1 ] || fail "converter window at $x,$y, not centred ($centre_x,$centre_y)"
sleep 0.5
border=$(((width - 462) / 2))
caption=$((height - 318 - 2 * border))
# Label11, the guidance (blue), at 588,2016 twips
expect_glyphs "$converter" "300x16+$((border + 60))+$((border + caption + 135))" "converter window"

# Chooses in the platform's open dialog captioned $1: types $2 over the preset name when
# given, then Return (retried once).
choose_in_dialog() {
    local dialog
    dialog=$(wait_window "$1")
    [ -n "$dialog" ] || fail "file dialog $1 did not open"
    sleep 0.5
    xdotool mousemove --window "$dialog" 200 40  # the keyboard follows the pointer
    sleep 0.3
    if [ -n "${2:-}" ]; then
        xdotool key ctrl+a
        xdotool type --delay 12 "$2"
    fi
    xdotool key Return
    wait_window_gone "$1" || { xdotool key Return; wait_window_gone "$1"; } ||
        fail "file dialog $1 did not close"
}
source_dialog='変換元のファイル \(Ver3\.xx\)'
target_dialog='変換先のファイル \(Ver4\.xx\)'


click_control "$converter" 462 318 588 1428 1692 432  # Command1, the version-3 file
choose_in_dialog "$source_dialog" "$(windows_path "$work/data/scores.KQV")"
click_control "$converter" 462 318 2520 1428 1692 432  # Command2: the suggested name
choose_in_dialog "$target_dialog" ""

status_area="300x26+$((border + 80))+$((border + caption + 227))"
awk "BEGIN { exit !($(red_share "$converter" "$status_area") == 0) }" ||
    fail "status shown before the run"
click_control "$converter" 462 318 4452 1428 1692 432  # Command4, the conversion
target="$work/data/scores.KQ4"
for i in $(seq 200); do
    [ -s "$target" ] && [ ! -e "$work/data/_work.kqv" ] && break
    sleep 0.05
done
[ -s "$target" ] || fail "no target file"
cmp "$target" "$work/expected.KQ4" || fail "the target differs from the Linux batch tool's"
written=$(stat -c %s "$target")
# The working files went to the chosen files' folder, and none is left there or here.
for leftover in {"$work","$work/data"}/{_work.kqv,__temp.tmp,tmp_tmp.tmp}; do
    [ ! -e "$leftover" ] || fail "working file $leftover left behind"
done
red=0
for i in $(seq 40); do
    red=$(red_share "$converter" "$status_area")
    awk "BEGIN { exit !($red > 0.01) }" && break
    sleep 0.05
done
awk "BEGIN { exit !($red > 0.01) }" || fail "no status text after the run"

# A target in a folder that does not exist: the run fails, a message box says so in
# Japanese, nothing is lost, and the program keeps running.
converted=$(md5sum <"$target")
click_control "$converter" 462 318 2520 1428 1692 432  # Command2
choose_in_dialog "$target_dialog" "$(windows_path "$work/no-such-folder/out.KQ4")"
click_control "$converter" 462 318 4452 1428 1692 432  # Command4
message=""
for i in $(seq 100); do
    message=$(xdotool search --onlyvisible --name '^KQV 3 to 4$' | grep -vx "$converter" | head -n1) &&
        [ -n "$message" ] && break
    sleep 0.1
done
[ -n "$message" ] || fail "no message box for the failed run"
sleep 0.5
read -r x y width height <<<"$(geometry "$message")"
expect_glyphs "$message" "$((width - 80))x16+60+$((height / 3))" "message box"
xdotool mousemove --window "$message" $((width / 2)) $((height / 2))
sleep 0.3
xdotool key Return  # the message box's OK
for i in $(seq 100); do
    xdotool search --onlyvisible --name '^KQV 3 to 4$' | grep -qvx "$converter" || break
    sleep 0.1
done
! xdotool search --onlyvisible --name '^KQV 3 to 4$' | grep -qvx "$converter" ||
    fail "message box did not close"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the failed run"
[ ! -e "$work/no-such-folder" ] || fail "the failed run made a folder"
[ "$(md5sum <"$target")" = "$converted" ] || fail "the failed run changed the earlier target"

# F1 on the help button (the focus is on the target's button, the step to redo; Tab
# moves it on past END and the conversion).
xdotool mousemove --window "$converter" 20 100
sleep 0.3
xdotool key Tab Tab Tab F1
help=$(wait_window 'KQV3to4 ヘルプ - KQV 3 to 4 の使い方')
[ -n "$help" ] || fail "F1 on the help button did not open the help"
sleep 0.5
read -r x y width height <<<"$(geometry "$help")"
expect_glyphs "$help" "$((width - 60))x18+20+60" "help window"
xdotool mousemove --window "$help" $((width / 2)) $((height / 2))
sleep 0.3
xdotool key Escape
wait_window_gone 'KQV3to4 ヘルプ - KQV 3 to 4 の使い方' || fail "Escape did not close the help"

# A target chosen again: the question before replacing it, answered No by a hurried
# Return, keeps it.
printf 'a target to keep' >"$target"
kept=$(md5sum <"$target")
click_control "$converter" 462 318 2520 1428 1692 432  # Command2
choose_in_dialog "$target_dialog" "$(windows_path "$target")"
click_control "$converter" 462 318 4452 1428 1692 432  # Command4
question=""
for i in $(seq 100); do
    question=$(xdotool search --onlyvisible --name '^KQV 3 to 4$' | grep -vx "$converter" | head -n1) &&
        [ -n "$question" ] && break
    sleep 0.1
done
[ -n "$question" ] || fail "no question before replacing the target"
sleep 0.5
read -r x y width height <<<"$(geometry "$question")"
xdotool mousemove --window "$question" $((width / 2)) $((height / 3))
sleep 0.3
xdotool key Return
for i in $(seq 100); do
    xdotool search --onlyvisible --name '^KQV 3 to 4$' | grep -qvx "$converter" || break
    sleep 0.1
done
! xdotool search --onlyvisible --name '^KQV 3 to 4$' | grep -qvx "$converter" ||
    fail "the question did not close"
for i in $(seq 20); do  # a run the answer let through would have replaced it by now
    [ "$(md5sum <"$target")" = "$kept" ] || fail "Return replaced the target"
    sleep 0.1
done

click_control "$converter" 462 318 1680 4032 1692 432  # Command3, END
for i in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "program still running after END"
wait "$app_pid" || fail "program ended with status $?"
app_pid=""
echo "PASS: kqv3to4.exe under wine: windows placed, $written bytes as the Linux build writes them, failure reported, help, target kept on No, END"
