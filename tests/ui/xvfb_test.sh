#!/usr/bin/env bash
# Runs a Qt test program on a private X server (Xvfb, through xsession.sh), as the program
# runs on a desktop: on Qt's xcb platform rather than its offscreen one.
#   xvfb_test.sh PROGRAM [ARGUMENT...]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/setup.sh, which installs it"; exit 1; }
source "$here/xsession.sh"
trap stop_session EXIT
start_xvfb
QT_QPA_PLATFORM=xcb "$@"
