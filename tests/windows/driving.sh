# What the tests that drive kqv3to4.exe under wine share (sourced): the program's end and
# the scratch folder removed on exit, a failure that says why (with a screenshot and the
# program's output), and waiting for a window by its title.
# The test sets `work` (its scratch folder) before sourcing, and `app_pid` once it starts
# the program.
app_pid=""
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    local shot="${TMPDIR:-/tmp}/kqv3to4-wine-test-failure.png"
    import -window root "$shot" 2>/dev/null && echo "screen at the failure: $shot" >&2
    cat "$work/program.log" >&2 || true
    exit 1
}
# The visible window titled exactly $1, waiting up to 20 s; nothing when none came.
wait_window() {
    timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1 || true
}
# Waits up to 10 s until no visible window is titled exactly $1.
wait_window_gone() {
    local i
    for i in $(seq 200); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    return 1
}
geometry() {  # X Y WIDTH HEIGHT of window $1: wine draws the frame, so the outer rectangle
    xdotool getwindowgeometry --shell "$1" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ { printf "%s ", $2 }'
}
# Clicks the middle of a control given in twips (left top width height) in window $1,
# whose client area is $2 x $3 pixels: the frame is the rest, its sides alike.
click_control() {
    local x y width height border caption
    read -r x y width height <<<"$(geometry "$1")"
    border=$(((width - $2) / 2))
    caption=$((height - $3 - 2 * border))
    xdotool mousemove --window "$1" $((border + ($4 + $6 / 2 + 7) / 15)) \
        $((border + caption + ($5 + $7 / 2 + 7) / 15))
    sleep 0.3  # the pointer's window takes the keyboard first
    xdotool click 1
}
