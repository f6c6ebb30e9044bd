#!/usr/bin/env bash
# Runs the Windows installer (cmake --build build-windows --target package) as a user
# would, in a fresh wine prefix and a private X server: its first page in Japanese on a
# Japanese system; installed silently (/S) into Program Files with a Start-menu entry and
# an Add/Remove Programs entry (version, icon); the installed batch tool converting the
# sample (compared byte for byte with the Linux build's result when there is one) and
# the installed windowed program started from its Start-menu entry up to its welcome
# window; then uninstalled silently with no file, folder, shortcut, uninstall entry or
# setting the program kept for its user left.
#   tests/windows/installer_test.sh [Windows build folder] [Linux build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build="${1:-build-windows}"
linux_build="${2:-build}"
installer=$(ls "$root/$build"/kqv3to4-*-windows-x86_64.exe)
source tests/ui/xsession.sh
source tests/windows/wine_session.sh

work=$(mktemp -d -t kqv3to4-installer-XXXXXX)
finish() {
    stop_wine
    stop_session
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
waited_for() {  # waits up to 30 s until the command $@ succeeds
    local i
    for i in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

start_xvfb
start_wine "$build/wine-installer"
configure_wine_windows

echo "=== the installer's pages in Japanese on a Japanese system"
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" 2>/dev/null ||
    [ -f "$work/locale/ja_JP.UTF-8/LC_CTYPE" ]
LOCPATH="$work/locale" LANG=ja_JP.UTF-8 wine "$installer" >/dev/null 2>&1 &
page=$(timeout 30 xdotool search --sync --onlyvisible --name 'セットアップ' | head -n1)
[ -n "$page" ] || fail "no Japanese installer page"
echo "first page: $(xdotool getwindowname "$page")"
wine taskkill /F /IM "$(basename "$installer")" >/dev/null 2>&1 || true
waited_for bash -c '! xdotool search --onlyvisible --name セットアップ >/dev/null 2>&1' ||
    fail "the installer did not close"

# Every file and folder outside the system's own folders and the temporary folders, to
# compare after the uninstall.
files_made() {
    (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -ipath '*/temp' -prune -o -print |
        sort)
}
files_made >"$work/before.txt"

echo "=== silent install"
time wine "$installer" /S || fail "the installer failed"
folder="$WINEPREFIX/drive_c/Program Files/KQV 3 to 4"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KQV 3 to 4"
for file in kqv3to4.exe kqv3to4-convert.exe KQV3to4.hlp README.txt LICENSE.txt Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$file not installed"
done
[ -f "$menu/KQV 3 to 4.lnk" ] || fail "no Start-menu entry"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KQV 3 to 4'
wine reg query "$key" >"$work/key.txt" 2>/dev/null || fail "no Add/Remove Programs entry"
grep -q 'DisplayVersion.*1\.' "$work/key.txt" || fail "no version in the Add/Remove Programs entry"
grep -q 'DisplayIcon.*kqv3to4.exe' "$work/key.txt" || fail "no icon in the Add/Remove Programs entry"

echo "=== the installed programs"
cp examples/sample.kqv "$work/sample.kqv"
(cd "$work" && wine "$folder/kqv3to4-convert.exe" sample.kqv sample.KQ4) ||
    fail "the installed batch tool did not convert"
if [ -x "$linux_build/bin/kqv3to4-convert" ]; then
    (cd "$work" && "$root/$linux_build/bin/kqv3to4-convert" sample.kqv linux.KQ4 >/dev/null)
    cmp "$work/sample.KQ4" "$work/linux.KQ4" || fail "the installed batch tool converts differently"
fi
(cd "$work" && wine start /unix "$menu/KQV 3 to 4.lnk")
welcome=$(timeout 30 xdotool search --sync --onlyvisible --name '^ようこそKQV3to4へ$' | head -n1)
[ -n "$welcome" ] || fail "the Start-menu entry showed no welcome window"
echo "the Start-menu entry started kqv3to4.exe up to its welcome window"
wine taskkill /F /IM kqv3to4.exe >/dev/null 2>&1 || true
waited_for bash -c '! xdotool search --onlyvisible --name "^ようこそKQV3to4へ$" >/dev/null 2>&1' ||
    fail "the program did not end"

echo "=== silent uninstall"
# What the windowed program keeps for its user, as it keeps it.
settings='HKCU\Software\KQV 3 to 4'
wine reg add "$settings" /v last_source_folder /t REG_SZ /d 'C:\users\スコア' /f >/dev/null 2>&1 ||
    fail "could not keep a folder as the program does"
wine "$folder/Uninstall.exe" /S || fail "the uninstaller failed"
# The uninstaller goes on from a copy of itself in the temporary folder.
waited_for bash -c "[ ! -e \"$folder\" ] && [ ! -e \"$menu\" ]" ||
    fail "left after uninstalling: $(find "$folder" "$menu" 2>/dev/null | tr '\n' ' ')"
! wine reg query "$key" >/dev/null 2>&1 || fail "the Add/Remove Programs entry is left"
! wine reg query "$settings" >/dev/null 2>&1 || fail "what the program kept for its user is left"
files_made >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "files or folders left after uninstalling"
echo "installer test passed"
