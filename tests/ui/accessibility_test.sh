#!/usr/bin/env bash
# The running program as a screen reader meets it: in a private X server and session bus
# (with the accessibility bus that AT-SPI starts on it), accessibility_check.py reads the
# windows' roles, names and descriptions and listens for the status announced by a
# conversion of a version-3 file whose name has an underscore.
# Usage: accessibility_test.sh path/to/kqv3to4 path/to/a/version-3/file
set -euo pipefail

program=$(realpath "$1")
sample=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
for tool in Xvfb xdotool xdpyinfo dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh, which installs it"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "python3-pyatspi is missing: run scripts/setup.sh, which installs it"; exit 1; }

if [ -z "${KQV_IN_SESSION_BUS:-}" ]; then
    # A bus of its own, so that nothing of the desktop's is read or announced to.
    KQV_IN_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

source "$here/xsession.sh"
work=$(mktemp -d -t kqv3to4-a11y-XXXXXX)
trap 'stop_session; rm -rf "$work"' EXIT
mkdir "$work/scores"
cp "$sample" "$work/scores/golf_1998.KQV"
export XDG_RUNTIME_DIR="$work/xdg" XDG_CONFIG_HOME="$work/config"
# Qt serves AT-SPI only when asked to, or when a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_xvfb
# The accessibility bus and its registry running before the program starts: a program
# that starts first may never learn of the listener registered later, and announce nothing.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)'
cd "$work/scores"
start_program "$program" "$work/program.log"
if ! timeout 120 /usr/bin/python3 "$here/accessibility_check.py" "$work/scores" golf_1998.KQV \
    "$XSESSION_APP_PID"; then
    echo "--- program output:" >&2
    cat "$work/program.log" >&2
    exit 1
fi
