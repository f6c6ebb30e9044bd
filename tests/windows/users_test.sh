#!/usr/bin/env bash
# The batch tool as a Japanese Windows user meets it, under wine: its language from the
# system's display language when LANG and the others are not set, and from them when
# they are; a system error's reason in Japanese with no English word in it (file not
# found, path not found, access denied); output to a file under a code-page-932 console
# in code page 932; a path of 300 characters converted like a short one; a device name
# (a port's superscript digit too) or a stream as the target refused with nothing
# touched; a pattern for --each that matches no file said so in Japanese.
# Needs the wine session of scripts/test-windows.sh (WINEPREFIX) and `script` for a
# console. Wine takes its display language from its own LANG / LC_MESSAGES; the tool's
# environment is then emptied of them through cmd.
#   tests/windows/users_test.sh WINDOWS_BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=$(realpath "$1/bin/kqv3to4-convert.exe")
make_sample=$(realpath "$1/bin/make_sample.exe")
[ -n "${WINEPREFIX:-}" ] || { echo "no wine prefix" >&2; exit 1; }

work=$(realpath -m "$1/users")
rm -rf "$work"
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" 2>/dev/null || true
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
windows_path() {  # the Linux path $1 as the tool sees it, on drive Z:
    printf 'Z:%s' "${1//\//\\}"
}
win_tool=$(windows_path "$tool")
# Runs the tool in $work/run with wine's display language $1 (ja or en) and the tool's
# own LANG $2 (empty: unset), the rest as arguments; stdout and stderr to out.txt and
# err.txt, the exit status to status.txt.
run_tool() {
    local display=$1 lang=$2
    shift 2
    local wine_lang=C.UTF-8
    [ "$display" = ja ] && wine_lang=ja_JP.UTF-8
    (cd "$work/run" && env -u LC_ALL -u LC_MESSAGES LOCPATH="$work/locale" LANG="$wine_lang" \
        wine cmd /c "set LANG=$lang&& $win_tool $*" </dev/null >out.txt 2>err.txt; echo $? >status.txt) || true
}
english_words() {  # the ASCII words of $1 but for the program's name and the quoted paths
    sed -e 's/^kqv3to4-convert: //' -e 's/「[^」]*」//g' "$1" | grep -o '[A-Za-z]\{2,\}' || true
}
expect_japanese() {  # case name, words the message must hold
    local name=$1 part=$2
    if ! grep -q "$part" "$work/run/err.txt"; then
        fail "$name: no '$part' in: $(cat "$work/run/err.txt") (exit $(cat "$work/run/status.txt"); standard output: $(cat "$work/run/out.txt"))"
    elif [ -n "$(english_words "$work/run/err.txt")" ]; then
        fail "$name: English words in the Japanese message: $(cat "$work/run/err.txt")"
    else
        echo "ok: $name"
    fi
}

mkdir -p "$work/run"
(cd "$work/run" && wine "$make_sample" SAMPLE.KQV </dev/null >/dev/null 2>&1)

echo "=== the language"
run_tool ja "" missing.KQV out.KQ4
expect_japanese "Japanese display language, no LANG: file not found" "ファイルが見つかりません"
run_tool ja C missing.KQV out.KQ4
grep -q "error: 'missing.KQV': cannot open to read: the file was not found" "$work/run/err.txt" &&
    echo "ok: LANG=C wins over a Japanese display language" ||
    fail "LANG=C: $(cat "$work/run/err.txt")"
run_tool en "" missing.KQV out.KQ4
grep -q "error: " "$work/run/err.txt" && echo "ok: English display language, no LANG: English" ||
    fail "English display language: $(cat "$work/run/err.txt")"
run_tool en ja_JP.UTF-8 missing.KQV out.KQ4
grep -q "エラー: " "$work/run/err.txt" && echo "ok: LANG=ja wins over an English display language" ||
    fail "LANG=ja: $(cat "$work/run/err.txt")"

echo "=== system errors in Japanese"
run_tool ja "" 'nofolder\SAMPLE.KQV' out.KQ4
expect_japanese "path not found" "パスが見つかりません"
run_tool ja "" SAMPLE.KQV 'nofolder\out.KQ4'
expect_japanese "a target in a missing folder" "フォルダー「nofolder」がありません"
printf 'x' >"$work/run/ro.KQ4"
(cd "$work/run" && wine attrib +r ro.KQ4 </dev/null >/dev/null 2>&1)
run_tool ja "" SAMPLE.KQV ro.KQ4
expect_japanese "access denied" "アクセスが拒否されました"
[ "$(cat "$work/run/ro.KQ4")" = x ] || fail "the read-only target changed"

echo "=== not a file: refused with nothing touched"
for target in NUL nul.KQ4 'X.KQ4:s' 'com1.txt' 'COM¹.KQ4' 'lpt³'; do
    before=$(cd "$work/run" && ls -la --time-style=+%s.%N)
    run_tool ja "" SAMPLE.KQV "$target"
    after=$(cd "$work/run" && ls -la --time-style=+%s.%N | grep -v ' \(out\|err\|status\)\.txt$')
    before=$(echo "$before" | grep -v ' \(out\|err\|status\)\.txt$')
    if [ "$(cat "$work/run/status.txt")" != 1 ]; then
        fail "$target: exit $(cat "$work/run/status.txt")"
    elif [ "$before" != "$after" ]; then
        fail "$target: the folder changed"
    else
        expect_japanese "target $target" "デバイスかファイルの中のストリーム"
    fi
done

echo "=== a pattern that matches no file"
run_tool ja "" --each '*.NONE' SAMPLE.KQV
if [ "$(cat "$work/run/status.txt")" != 1 ]; then
    fail "no match: exit $(cat "$work/run/status.txt")"
else
    expect_japanese "no match" "「\*\.NONE」に合うファイルがありません"
fi
rm -f "$work/run/SAMPLE.KQ4"

echo "=== a path of 300 characters"
long="$work/run"
while [ ${#long} -lt 290 ]; do long="$long/folder-of-a-long-path-0123456789"; done
mkdir -p "$long"
target_path="$long/converted.KQ4"
win_target=$(windows_path "$target_path")
echo "    $((${#win_target})) characters"
run_tool en "" SAMPLE.KQV short.KQ4
run_tool en "" SAMPLE.KQV "$win_target"
if [ "$(cat "$work/run/status.txt")" = 0 ] && cmp -s "$work/run/short.KQ4" "$target_path"; then
    echo "ok: converted to a path of ${#win_target} characters"
else
    fail "long path: $(cat "$work/run/err.txt")"
fi

echo "=== output to a file under a code-page-932 console"
# `script` gives wine a terminal, so the tool has a console; chcp sets its output code page.
rm -f "$work/run/piped.txt"
(cd "$work/run" && env -u LC_ALL -u LC_MESSAGES LOCPATH="$work/locale" LANG=ja_JP.UTF-8 \
    timeout 60 script -qc "wine cmd /c \"chcp 932 >nul & set LANG=&& $win_tool missing.KQV out.KQ4 2>piped.txt\"" \
    /dev/null </dev/null >/dev/null 2>&1) || true
if [ -f "$work/run/piped.txt" ] && iconv -f CP932 -t UTF-8 "$work/run/piped.txt" 2>/dev/null |
    grep -q "ファイルが見つかりません"; then
    echo "ok: code page 932 bytes in the redirected output"
else
    fail "code page 932: $(od -c "$work/run/piped.txt" 2>/dev/null | head -3)"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "all passed"
