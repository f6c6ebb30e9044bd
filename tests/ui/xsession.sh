# Shell helpers to run the program in a private X server (Xvfb) and drive it with
# xdotool, shared by program_test.sh and scripts/screenshots.sh. Source it, then call
# start_xvfb; stop_session kills what was started, by process id.

XSESSION_XVFB_PID=""
XSESSION_APP_PID=""

# Starts Xvfb on a free display (Xvfb picks it) and exports DISPLAY.
start_xvfb() {
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    XSESSION_XVFB_PID=$!
    local i
    for i in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$display_file")"
    rm -f "$display_file"
    for i in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "X server $DISPLAY does not answer" >&2
    return 1
}

# Starts the program in the background with its output in $2.
start_program() {
    "$1" >"$2" 2>&1 &
    XSESSION_APP_PID=$!
}

stop_session() {
    if [ -n "$XSESSION_APP_PID" ] && kill -0 "$XSESSION_APP_PID" 2>/dev/null; then
        kill "$XSESSION_APP_PID" 2>/dev/null || true
        wait "$XSESSION_APP_PID" 2>/dev/null || true
    fi
    if [ -n "$XSESSION_XVFB_PID" ]; then
        kill "$XSESSION_XVFB_PID" 2>/dev/null || true
        wait "$XSESSION_XVFB_PID" 2>/dev/null || true
    fi
}

# Prints the id of the visible window titled exactly $1, waiting up to 20 s for it.
wait_window() {
    timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1
}

# Number of visible windows of the program.
program_window_count() {
    xdotool search --onlyvisible --pid "$XSESSION_APP_PID" 2>/dev/null | wc -l
}

# Waits up to 10 s until the program shows $1 windows.
wait_window_count() {
    local i
    for i in $(seq 200); do
        [ "$(program_window_count)" -eq "$1" ] && return 0
        sleep 0.05
    done
    return 1
}

# Clicks the middle of a control given in twips (left top width height) in window $1.
click_twips() {
    local x=$(( ($2 + $4 / 2 + 7) / 15 )) y=$(( ($3 + $5 / 2 + 7) / 15 ))
    xdotool mousemove --window "$1" "$x" "$y" click 1
}
