#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and runs every test through wine,
# in a fresh wine prefix inside build-windows/ (nothing outside it is touched) and a
# private X server for the windows; then the comparison of the Windows and Linux builds'
# results (tests/windows/compare_builds.sh) and the windowed program driven as a person
# would (tests/windows/program_test.sh), both of which need the Linux build in build/;
# then the batch tool's language, code page, long paths and refusals
# (tests/windows/users_test.sh). The packages, the installer run under wine among their
# checks, are scripts/package.sh's.
#   scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh

source tests/ui/xsession.sh
source tests/windows/wine_session.sh
trap 'stop_wine; stop_session' EXIT
start_xvfb
start_wine build-windows/wine
configure_wine_windows

# The cases are listed first, each program under wine in this session.
ctest --preset windows -j "$(nproc)"
if [ -x build/bin/kqv3to4-convert ] && [ -x build/bin/make_bench_source ]; then
  tests/windows/compare_builds.sh build build-windows
  echo "=== kqv3to4.exe driven under wine"
  # Wine started under a Japanese locale (as some tests start it) rewrites the prefix's
  # font settings: registered again before the glyphs are looked at.
  configure_wine_windows
  tests/windows/program_test.sh build build-windows
  echo "=== kqv3to4.exe given a file on its command line"
  tests/windows/open_with_test.sh build build-windows
else
  echo "=== no Linux build in build/ (./scripts/setup.sh makes one): builds not compared"
fi

echo "=== the batch tool as a Japanese Windows user meets it"
tests/windows/users_test.sh build-windows
