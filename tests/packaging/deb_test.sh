#!/usr/bin/env bash
# Checks the Debian package made in a build folder (cmake --build BUILD --target package):
# lintian without errors or warnings, the desktop entry, metainfo and manual pages valid,
# then installs it as a user would (apt-get install ./….deb), converts the sample with the
# installed batch tool (compared byte for byte with the build's), tries its bash
# completion, starts the installed
# windowed program in a private X server up to its help (found in /usr/share/kqv3to4/),
# purges the package and checks that none of its files is left. Needs root (or sudo).
#   tests/packaging/deb_test.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build="${1:-build}"
deb=$(ls "$build"/kqv3to4_*.deb)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
source tests/ui/xsession.sh

work=$(mktemp -d -t kqv3to4-deb-XXXXXX)
trap 'stop_session; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/program.log" ] && cat "$work/program.log" >&2
    exit 1
}

echo "=== lintian $deb"
lintian "$deb" 2>&1 | tee "$work/lintian.log"
! grep -E '^(E|W):' "$work/lintian.log" >/dev/null || fail "lintian reports errors or warnings"

# The completion installed with the package works only where bash-completion loads it.
dpkg-deb -f "$deb" Recommends | grep -qw bash-completion ||
    fail "the package does not recommend bash-completion"

echo "=== the package's files"
dpkg-deb -x "$deb" "$work/unpacked"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
desktop-file-validate "$work/unpacked"/usr/share/applications/*.desktop ||
    fail "desktop entry not valid"
appstreamcli validate --no-net "$work/unpacked"/usr/share/metainfo/*.metainfo.xml ||
    fail "metainfo not valid"
for page in "$work/unpacked"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
# The batch tool's manual page in Japanese too, made from its Japanese --help, read as on
# a Japanese desktop: laid out without warnings, each usage form of the help on a line of
# its own in the synopsis, and the help's first words after it.
locale -a | grep -qix 'ja_JP.utf-\?8' ||
    fail "the ja_JP.UTF-8 locale is missing (localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8)"
page_ja="$work/unpacked/usr/share/man/ja/man1/kqv3to4-convert.1.gz"
warnings=$(LC_ALL=ja_JP.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page_ja" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "ja/kqv3to4-convert.1.gz: $warnings"
LC_ALL=ja_JP.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page_ja" 2>/dev/null >"$work/page_ja.txt"
LC_ALL=ja_JP.UTF-8 "$build/bin/kqv3to4-convert" --help >"$work/help_ja.txt"
sed -n '1,/^$/{/./p}' "$work/help_ja.txt" | sed 's/^使い方: *//; s/^ *//' >"$work/forms.txt"
[ "$(wc -l <"$work/forms.txt")" -gt 1 ] || fail "the Japanese --help shows no usage forms"
synopsis=$(sed -n '/^SYNOPSIS$/,/^$/{/^ /p}' "$work/page_ja.txt" | sed 's/^ *//')
[ "$synopsis" = "$(cat "$work/forms.txt")" ] ||
    fail "the Japanese page's synopsis is not the help's usage forms a line each: $synopsis"
first_words=$(sed -n '/^$/,${/./{s/(.*//;p;q}}' "$work/help_ja.txt")
grep -A1 '^DESCRIPTION$' "$work/page_ja.txt" | grep -qF "$first_words" ||
    fail "the Japanese page's description is not the help's"

echo "=== apt-get install ./$(basename "$deb")"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install"; }
for file in $files; do
    [ -e "$file" ] || fail "$file not installed"
done

cd "$work"
/usr/bin/kqv3to4-convert --version | tee version.txt
grep -qx 'Licence: MIT (see LICENSE)' version.txt || fail "--version names no licence"
cp "$root/examples/sample.kqv" sample.kqv
/usr/bin/kqv3to4-convert sample.kqv installed.KQ4 || fail "the installed batch tool did not convert"
"$root/$build/bin/kqv3to4-convert" sample.kqv built.KQ4
cmp installed.KQ4 built.KQ4 || fail "the installed batch tool converts differently"

# The completion offers options, formats, sources (version-3 names) and, as the second
# name, targets (version-4 names).
mkdir completion && touch completion/{sample.kqv,OLD.KQV,notes.txt,out.KQ4}
(cd completion && "$root/tests/packaging/completion_cases.sh" \
    /usr/share/bash-completion/completions/kqv3to4-convert \
    'kqv3to4-convert --fo' 'kqv3to4-convert --format ' 'kqv3to4-convert ' \
    'kqv3to4-convert sample.kqv ' 'kqv3to4-convert --each OLD.KQV ') >completion.txt
diff - completion.txt <<'CASES' || fail "bash completion"
kqv3to4-convert --fo|--format
kqv3to4-convert --format |csv jsonl
kqv3to4-convert |OLD.KQV sample.kqv
kqv3to4-convert sample.kqv |out.KQ4
kqv3to4-convert --each OLD.KQV |OLD.KQV sample.kqv
CASES

export XDG_RUNTIME_DIR="$work/xdg" XDG_CONFIG_HOME="$work/config"
start_xvfb || fail "no X server"
start_program /usr/bin/kqv3to4 "$work/program.log"
welcome=$(wait_window 'ようこそKQV3to4へ')
[ -n "$welcome" ] || fail "the installed program showed no welcome window"
click_twips "$welcome" 504 2268 1272 348  # OK
converter=$(wait_window 'KQV 3 to 4')
[ -n "$converter" ] || fail "converter window did not appear"
wait_window_count 1 || fail "welcome window did not close"
xdotool mousemove --window "$converter" 4 4 click 1
xdotool key F1
help=$(wait_window 'KQV3to4 ヘルプ - .+')
[ -n "$help" ] || fail "F1 did not open the installed help"
stop_session
echo "the installed programs convert and show their windows and help"

echo "=== apt-get purge kqv3to4"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y kqv3to4 >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get purge"; }
for file in $files; do
    [ ! -e "$file" ] || fail "$file left after purge"
done
[ ! -e /usr/share/kqv3to4 ] && [ ! -e /usr/share/doc/kqv3to4 ] || fail "folders left after purge"
! dpkg -s kqv3to4 >/dev/null 2>&1 || fail "package still known to dpkg"
echo "deb test passed"
