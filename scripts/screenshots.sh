#!/usr/bin/env bash
# Runs the program in a private X server (Xvfb) on examples/sample.kqv and saves
# screenshots of its windows to docs/screenshots/: welcome.png, converter.png,
# dialog.png, converter-after-run.png, question.png (converting again over the target),
# help.png, failure.png and failure-details.png (a card whose value does not fit, in a
# copy of the sample); then once more in a dark desktop
# theme (GTK's Adwaita dark, through Qt's GTK 3 theme, installed when missing):
# converter-dark.png and converter-dark-after-run.png.
# Usage: scripts/screenshots.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
program="$root/${1:-build}/bin/kqv3to4"
out="$root/docs/screenshots"
[ -x "$program" ] || { echo "no program at $program: build first" >&2; exit 1; }
scripts/install-packages.sh qt6-gtk-platformtheme
source tests/ui/xsession.sh

work=$(mktemp -d -t kqv3to4-shots-XXXXXX)
trap 'stop_session; rm -rf "$work"' EXIT
mkdir -p "$out" "$work/scores"
cp examples/sample.kqv "$work/scores/sample.kqv"
cd "$work/scores"  # the dialog opens here; the working files come and go here too
export XDG_RUNTIME_DIR="$work/xdg"
export XDG_CONFIG_HOME="$work/config"  # Qt's settings: the dialog opens where it is started
# A home with the usual folders, as the dialog's side bar lists them.
export HOME="$work/home"
mkdir -p "$HOME/Desktop" "$HOME/Documents" "$HOME/Downloads"
# The sample with its first card's rate1 too large for the version-4 record.
cp sample.kqv bad.kqv
printf '1E39 ' | dd of=bad.kqv bs=1 seek=336 conv=notrunc status=none

shot() {
    sleep 0.3  # let the window finish painting
    import -window "$1" "$out/$2"
    echo "saved docs/screenshots/$2"
}
other_window() {  # the program's visible window that is not $1
    xdotool search --onlyvisible --pid "$XSESSION_APP_PID" | grep -vx "$1" | head -n1
}

start_xvfb
start_program "$program" "$work/program.log"

welcome=$(wait_window 'ようこそKQV3to4へ')
shot "$welcome" welcome.png
click_twips "$welcome" 504 2268 1272 348
converter=$(wait_window 'KQV 3 to 4')
wait_window_count 1
shot "$converter" converter.png

click_twips "$converter" 588 1428 1692 432
wait_window_count 2
shot "$(other_window "$converter")" dialog.png
xdotool type --delay 12 sample.kqv
xdotool key Return
wait_window_count 1

click_twips "$converter" 2520 1428 1692 432
wait_window_count 2
xdotool key Return  # the suggested name
wait_window_count 1

click_twips "$converter" 4452 1428 1692 432
for i in $(seq 100); do
    [ -s sample.KQ4 ] && [ ! -e _work.kqv ] && break
    sleep 0.05
done
shot "$converter" converter-after-run.png

# Converting again: the target stands now, and the window asks first.
click_twips "$converter" 4452 1428 1692 432
wait_window_count 2
shot "$(other_window "$converter")" question.png
xdotool key Escape  # No, the default: the target is kept
wait_window_count 1

click_twips "$converter" 3696 4032 1776 432
wait_window_count 2
shot "$(other_window "$converter")" help.png
xdotool key Escape  # the help closed: it lies over END
wait_window_count 1

click_twips "$converter" 588 1428 1692 432
wait_window_count 2
xdotool type --delay 12 bad.kqv
xdotool key Return
wait_window_count 1
click_twips "$converter" 2520 1428 1692 432
wait_window_count 2
xdotool key Return  # the suggested name
wait_window_count 1
click_twips "$converter" 4452 1428 1692 432
wait_window_count 2
box=$(other_window "$converter")
shot "$box" failure.png
xdotool key Tab space  # the details button, next to OK
sleep 0.3
shot "$box" failure-details.png
xdotool key Escape  # the message box's OK
wait_window_count 1

click_twips "$converter" 1680 4032 1692 432  # END
wait "$XSESSION_APP_PID" || true

# The same windows in a dark desktop theme.
rm -f sample.KQ4
GTK_THEME=Adwaita:dark QT_QPA_PLATFORMTHEME=gtk3 start_program "$program" "$work/program-dark.log"
welcome=$(wait_window 'ようこそKQV3to4へ')
click_twips "$welcome" 504 2268 1272 348
converter=$(wait_window 'KQV 3 to 4')
wait_window_count 1
shot "$converter" converter-dark.png
click_twips "$converter" 588 1428 1692 432
wait_window_count 2
xdotool type --delay 12 sample.kqv
xdotool key Return
wait_window_count 1
click_twips "$converter" 2520 1428 1692 432
wait_window_count 2
xdotool key Return
wait_window_count 1
click_twips "$converter" 4452 1428 1692 432
for i in $(seq 100); do
    [ -s sample.KQ4 ] && [ ! -e _work.kqv ] && break
    sleep 0.05
done
shot "$converter" converter-dark-after-run.png
click_twips "$converter" 1680 4032 1692 432  # END
