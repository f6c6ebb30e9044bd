#!/usr/bin/env bash
# Runs kqv3to4.exe under wine in a private X server (Xvfb) on examples/sample.kqv and saves
# screenshots of its windows as wine draws them to docs/screenshots/: windows-welcome.png,
# windows-converter.png, windows-dialog.png, windows-converter-after-run.png,
# windows-failure.png and windows-help.png. Uses a fresh wine prefix in
# build-windows/wine-shots/.
# Usage: scripts/screenshots-windows.sh [Windows build directory, default build-windows]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${1:-build-windows}"
program="$root/$build/bin/kqv3to4.exe"
out="$root/docs/screenshots"
[ -f "$program" ] || { echo "no program at $program: run scripts/build-windows.sh" >&2; exit 1; }
source tests/ui/xsession.sh
source tests/windows/wine_session.sh

work=$(mktemp -d -t kqv3to4-shots-XXXXXX)
app_pid=""
finish() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    stop_wine
    stop_session
    rm -rf "$work"
}
trap finish EXIT
mkdir -p "$out" "$work/scores"
cp examples/sample.kqv "$work/scores/sample.kqv"

start_xvfb
start_wine "$build/wine-shots"
configure_wine_windows

shot() {
    sleep 0.5  # let the window finish painting
    import -window "$1" "$out/$2"
    echo "saved docs/screenshots/$2"
}
window() { timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1; }
gone() {
    local i
    for i in $(seq 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
}
# Clicks a control given in twips (left top width height) in window $1, whose client
# area is $2 x $3 pixels; wine draws the frame around it.
click_control() {
    local width height border caption
    width=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^WIDTH=//p')
    height=$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^HEIGHT=//p')
    border=$(((width - $2) / 2))
    caption=$((height - $3 - 2 * border))
    xdotool mousemove --window "$1" $((border + ($4 + $6 / 2 + 7) / 15)) \
        $((border + caption + ($5 + $7 / 2 + 7) / 15))
    sleep 0.3
    xdotool click 1
}
keys_to() {  # types into window $1 (the keyboard follows the pointer) the keys $2...
    xdotool mousemove --window "$1" 200 40
    sleep 0.3
    shift
    xdotool "$@"
}

cd "$work/scores"  # the dialog opens here; the working files come and go here too
wine "$program" >"$work/program.log" 2>&1 &
app_pid=$!

welcome=$(window 'ようこそKQV3to4へ')
shot "$welcome" windows-welcome.png
click_control "$welcome" 351 194 504 2268 1272 348
converter=$(window 'KQV 3 to 4')
gone 'ようこそKQV3to4へ'
shot "$converter" windows-converter.png

click_control "$converter" 462 318 588 1428 1692 432
dialog=$(window '変換元のファイル \(Ver3\.xx\)')
sleep 1
shot "$dialog" windows-dialog.png
keys_to "$dialog" type --delay 12 sample.kqv
xdotool key Return
gone '変換元のファイル \(Ver3\.xx\)'

click_control "$converter" 462 318 2520 1428 1692 432
dialog=$(window '変換先のファイル \(Ver4\.xx\)')
keys_to "$dialog" key Return  # the suggested name
gone '変換先のファイル \(Ver4\.xx\)'

click_control "$converter" 462 318 4452 1428 1692 432
for i in $(seq 100); do
    [ -s sample.KQ4 ] && [ ! -e _work.kqv ] && break
    sleep 0.1
done
shot "$converter" windows-converter-after-run.png

# The same target as its own source: the run refuses, and says why.
click_control "$converter" 462 318 2520 1428 1692 432
dialog=$(window '変換先のファイル \(Ver4\.xx\)')
keys_to "$dialog" key ctrl+a type --delay 12 sample.kqv
xdotool key Return
gone '変換先のファイル \(Ver4\.xx\)'
click_control "$converter" 462 318 4452 1428 1692 432
for i in $(seq 100); do
    message=$(xdotool search --onlyvisible --name '^KQV 3 to 4$' | grep -vx "$converter" | head -n1) &&
        [ -n "$message" ] && break
    sleep 0.1
done
shot "$message" windows-failure.png
keys_to "$message" key Return

click_control "$converter" 462 318 3696 4032 1776 432
help=$(window 'KQV3to4 ヘルプ - .*')
shot "$help" windows-help.png
keys_to "$help" key Escape  # it stands over the END button
gone 'KQV3to4 ヘルプ - .*'

click_control "$converter" 462 318 1680 4032 1692 432  # END
for i in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
