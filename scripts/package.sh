#!/usr/bin/env bash
# Makes every package and leaves each in dist/ once it has passed its checks, with
# their SHA256SUMS (cd dist && sha256sum -c SHA256SUMS):
#   kqv3to4_<version>_amd64.deb             from build/: tests/packaging/deb_test.sh
#                                           (lintian, validators, installed, started, purged;
#                                           as root or with sudo)
#   kqv3to4-<version>-windows-x86_64.exe    from build-windows/: tests/windows/installer_test.sh
#   kqv3to4-<version>-windows-x86_64.zip    (the ZIP's files, installed, started and
#                                           uninstalled under wine)
# A tree already built (by scripts/test.sh, scripts/run.sh or scripts/build-windows.sh, as
# in CI) is used as it is: only what changed is built before packaging. A missing one is
# made: build/ with the programs preset (the two programs alone), build-windows/ by
# scripts/build-windows.sh. Missing Debian packages are installed.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf dist

# The programs' packages, the install's tools (icons, manual pages, the package's
# dependencies), the Debian package's checks and the X server its test starts the
# program in; the ZIP's test reads it with Python.
scripts/install-packages.sh $(scripts/program-packages.sh) imagemagick help2man dpkg-dev \
  lintian appstream desktop-file-utils man-db bash-completion \
  xvfb xauth xdotool x11-utils python3 locales
# The Japanese manual page is read as on a Japanese desktop, in ja_JP.UTF-8.
if ! locale -a | grep -qix 'ja_JP.utf-\?8'; then
  if [ "$(id -u)" -eq 0 ]; then localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
  else sudo localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8; fi
fi
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset programs
elif grep -q '^KQV_\(IMAGEMAGICK\|HELP2MAN\):FILEPATH=.*NOTFOUND' build/CMakeCache.txt; then
  cmake build  # configured (by scripts/run.sh) before the tools were installed
fi
if [ ! -f build-windows/build.ninja ] ||
  grep -q '^KQV_MAKENSIS:FILEPATH=.*NOTFOUND' build-windows/CMakeCache.txt; then
  scripts/build-windows.sh  # (which installs nsis, the installer's maker)
fi

# The packages made anew, so that none older is taken for them. CPack needs a UTF-8
# locale for the Japanese read-me's name (in another the ZIP fails, makensis crashes).
rm -f build/kqv3to4_*.deb build-windows/kqv3to4-*-windows-x86_64.{exe,zip}
LC_ALL=C.UTF-8 cmake --build build --target package
LC_ALL=C.UTF-8 cmake --build build-windows --target package

# The two checks side by side (each its own X server; the one apt, the other wine), each
# one's output shown once both are over.
logs=$(mktemp -d -t kqv3to4-package-XXXXXX)
trap 'rm -rf "$logs"' EXIT
tests/packaging/deb_test.sh build >"$logs/deb.txt" 2>&1 &
deb_test=$!
tests/windows/installer_test.sh build-windows build >"$logs/installer.txt" 2>&1 &
installer_test=$!
failed=""
wait "$deb_test" || failed+=" tests/packaging/deb_test.sh"
wait "$installer_test" || failed+=" tests/windows/installer_test.sh"
cat "$logs/deb.txt" "$logs/installer.txt"
if [ -n "$failed" ]; then
  echo "FAIL:$failed: nothing put in dist/" >&2
  exit 1
fi

mkdir dist
cp build/kqv3to4_*.deb build-windows/kqv3to4-*-windows-x86_64.{exe,zip} dist/
(cd dist && sha256sum -- *.deb *.exe *.zip >SHA256SUMS)
echo "=== dist/"
(cd dist && ls -l && cat SHA256SUMS)
