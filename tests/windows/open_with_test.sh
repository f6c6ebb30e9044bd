#!/usr/bin/env bash
# kqv3to4.exe under wine started with a file on its command line, as "Open with" and a
# file dropped on the program's icon start it, from another folder: after the welcome
# window's OK the file is the source, the suggested target is accepted and the
# conversion writes it beside the file (byte for byte as the Linux batch tool does), and
# the counts line over the status is drawn in Japanese glyphs.
# Needs the wine session and X server of scripts/test-windows.sh.
#   tests/windows/open_with_test.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
linux_tool=$(realpath "$1/bin/kqv3to4-convert")
program=$(realpath "$2/bin/kqv3to4.exe")
[ -n "${DISPLAY:-}" ] && [ -n "${WINEPREFIX:-}" ] || { echo "no X server or wine prefix" >&2; exit 1; }

work=$(mktemp -d -t kqv3to4-wine-open-XXXXXX)
source tests/windows/driving.sh

mkdir -p "$work/scores" "$work/elsewhere"
cp examples/sample.kqv "$work/scores/SCORE.KQV"
"$linux_tool" "$work/scores/SCORE.KQV" "$work/expected.KQ4" >/dev/null
given="Z:${work//\//\\}\\scores\\SCORE.KQV"

cd "$work/elsewhere"
wine "$program" "$given" >"$work/program.log" 2>&1 &
app_pid=$!

welcome=$(wait_window 'ようこそKQV3to4へ')
[ -n "$welcome" ] || fail "welcome window did not appear"
sleep 0.5
click_control "$welcome" 351 194 504 2268 1272 348  # OK
converter=$(wait_window 'KQV 3 to 4')
[ -n "$converter" ] || fail "converter window did not appear"
wait_window_gone 'ようこそKQV3to4へ' || fail "welcome window did not close"
sleep 0.5

click_control "$converter" 462 318 2520 1428 1692 432  # Command2, enabled by the given file
target_dialog='変換先のファイル \(Ver4\.xx\)'
dialog=$(wait_window "$target_dialog")
[ -n "$dialog" ] || fail "the target's dialog did not open: no source was given"
sleep 0.5
xdotool mousemove --window "$dialog" 200 40  # the keyboard follows the pointer
sleep 0.3
xdotool key Return  # the suggested name, beside the given file
wait_window_gone "$target_dialog" || { xdotool key Return; wait_window_gone "$target_dialog"; } ||
    fail "file dialog did not close"
click_control "$converter" 462 318 4452 1428 1692 432  # Command4
target="$work/scores/SCORE.KQ4"
for i in $(seq 200); do
    [ -s "$target" ] && [ ! -e "$work/scores/_work.kqv" ] && break
    sleep 0.05
done
[ -s "$target" ] || fail "no target beside the given file"
cmp "$target" "$work/expected.KQ4" || fail "the target differs from the Linux batch tool's"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "working files where the program was started"

# The counts line, at 168,3192 twips over the status: glyphs, not boxes, and not empty.
sleep 0.5
read -r width height <<<"$(xdotool getwindowgeometry --shell "$converter" |
    awk -F= '/^(WIDTH|HEIGHT)=/ { printf "%s ", $2 }')"
border=$(((width - 462) / 2))
caption=$((height - 318 - 2 * border))
import -window "$converter" "$work/shot.png"
darkest=$(convert-im6.q16 "$work/shot.png" -crop "400x12+$((border + 30))+$((border + caption + 214))" \
    +repage -colorspace gray -threshold 50% -negate -filter box -resize '1x12!' \
    -format '%[fx:maxima]' info:)
awk "BEGIN { exit !($darkest > 0.05 && $darkest < 0.6) }" ||
    fail "the counts line is not drawn as glyphs (darkest row $darkest)"
echo "PASS: kqv3to4.exe given a file: converted beside it as the Linux build does, counts line drawn"
