#!/usr/bin/env bash
# Checks the Windows packages (cmake --build build-windows --target package) and runs
# the installer as a user would, in a fresh wine prefix and a private X server: the ZIP's
# files, their names as Windows reads them (the Japanese read-me's too) and both read-mes
# as Notepad needs them; the installer's first page in Japanese on a Japanese system;
# installed silently (/S) on a Japanese system into Program Files, the same files as the
# ZIP, with Start-menu entries named in Japanese and an Add/Remove Programs entry
# (version, icon); the installed batch tool converting the sample (compared byte for
# byte with the Linux build's result when there is one) and the installed windowed
# program started from its Start-menu entry up to its welcome window; the installer
# started again over the installed program whose uninstaller is gone: its question and
# its failure in Japanese; then uninstalled silently with no file, folder, shortcut,
# uninstall entry, setting the program kept for its user or other registry key left.
#   tests/windows/installer_test.sh [Windows build folder] [Linux build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build="${1:-build-windows}"
linux_build="${2:-build}"
installer=$(ls "$root/$build"/kqv3to4-*-windows-x86_64.exe)
zip=$(ls "$root/$build"/kqv3to4-*-windows-x86_64.zip)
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

echo "=== the ZIP"
# Names as Windows reads them: in UTF-8 only where the entry says so (else in the
# system's code page), as Python's zipfile reads them. Both read-mes UTF-8 with a
# byte-order mark and CRLF line ends: Notepad before Windows 10 1903 takes a text
# without the mark for the system's code page.
/usr/bin/python3 - "$zip" >"$work/zip.txt" <<'PYTHON' || fail "the ZIP's read-mes"
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
for name in sorted(archive.namelist()):
    print(name.split("/", 1)[1])
for readme in ("README.txt", "お読み下さい.txt"):
    text = next(archive.read(n) for n in archive.namelist() if n.endswith("/" + readme))
    if not text.startswith(b"\xef\xbb\xbf"):
        sys.exit(readme + ": no UTF-8 byte-order mark")
    text.decode("utf-8")
    if text.count(b"\n") != text.count(b"\r\n"):
        sys.exit(readme + ": not CRLF line ends throughout")
PYTHON
diff - "$work/zip.txt" <<'FILES' || fail "the ZIP's files"
KQV3to4.hlp
LICENSE.txt
README.txt
kqv3to4-convert.exe
kqv3to4.exe
お読み下さい.txt
FILES

start_xvfb
start_wine "$build/wine-installer"
configure_wine_windows

echo "=== the installer's pages in Japanese on a Japanese system"
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" 2>/dev/null ||
    [ -f "$work/locale/ja_JP.UTF-8/LC_CTYPE" ]
japanese() {  # runs $@ with wine's system language Japanese
    env -u LC_ALL -u LC_MESSAGES LOCPATH="$work/locale" LANG=ja_JP.UTF-8 "$@"
}
japanese wine "$installer" >/dev/null 2>&1 &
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
# The keys under Software of the machine and the user, likewise.
registry_keys() {
    wine reg query 'HKLM\Software' && wine reg query 'HKCU\Software'
} 2>/dev/null
registry_keys >"$work/keys-before.txt"

echo "=== silent install on a Japanese system"
time japanese wine "$installer" /S || fail "the installer failed"
folder="$WINEPREFIX/drive_c/Program Files/KQV 3 to 4"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KQV 3 to 4"
# The ZIP's files and the uninstaller.
(cd "$folder" && ls | LC_ALL=C sort) >"$work/installed.txt"
(echo Uninstall.exe && cat "$work/zip.txt") | LC_ALL=C sort | diff - "$work/installed.txt" ||
    fail "the installed files are not the ZIP's and the uninstaller"
(cd "$menu" && ls) >"$work/menu.txt"
diff - "$work/menu.txt" <<'ENTRIES' || fail "the Start-menu entries"
KQV 3 to 4.lnk
アンインストール.lnk
ENTRIES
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

echo "=== the installer again, on a Japanese system, over the program whose uninstaller is gone"
# Its question (answered Yes: uninstall the old version first) and, as the old
# uninstaller cannot be started, its failure (OK: the installer stops), read from wine's
# trace of each message box (L"…" with \xxxx for each character beyond ASCII).
wine reg add "$key" /v UninstallString /t REG_SZ /d '"C:\gone\Uninstall.exe"' /f >/dev/null 2>&1 ||
    fail "could not move the uninstall entry's uninstaller"
japanese env WINEDEBUG=-all,+msgbox wine "$installer" >/dev/null 2>"$work/trace.txt" &
installer_pid=$!
message_boxes() {
    sed -n 's/^.*:trace:msgbox:MSGBOX_OnInit L"\(.*\)"$/\1/p' "$work/trace.txt" |
        /usr/bin/python3 -c 'import re, sys
for line in sys.stdin:
    print(re.sub(r"\\(n|[0-9a-f]{4})",
                 lambda m: " " if m[1] == "n" else chr(int(m[1], 16)), line.rstrip("\n")))'
}
answer() {  # waits for message box $1 (counted from 1), shows it, and presses key $2
    local box
    waited_for bash -c "[ \$(grep -c :trace:msgbox: \"$work/trace.txt\") -ge $1 ]" ||
        fail "no message box $1"
    message_boxes | sed -n "$1p"
    box=$(timeout 30 xdotool search --sync --onlyvisible --name 'セットアップ' | head -n1)
    xdotool mousemove --window "$box" 20 20
    sleep 0.3  # the pointer's window takes the keyboard first
    xdotool key "$2"
}
answer 1 y
answer 2 Return
waited_for bash -c "! kill -0 $installer_pid 2>/dev/null" || fail "the installer did not stop"
message_boxes >"$work/boxes.txt"
diff - "$work/boxes.txt" <<'BOXES' || fail "the installer's messages are not the Japanese ones"
KQV 3 to 4 はすでにインストールされています。  新しい版を入れる前に、古い版をアンインストールしますか?
古い版のアンインストールに失敗しました。インストールは行いませんでした。
BOXES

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
# The installer keeps its folder under HKLM\Software\<vendor>\KQV 3 to 4: both go.
registry_keys | diff "$work/keys-before.txt" - || fail "registry keys left after uninstalling"
files_made >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "files or folders left after uninstalling"
echo "installer test passed"
