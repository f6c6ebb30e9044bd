# Sourced by the Windows test scripts: a wine prefix of their own and one wine server
# kept up while the tests run. No display is needed: the programs under test are
# console programs.
#   start_wine PREFIX_DIR   (made fresh)     stop_wine

start_wine() {
    export WINEPREFIX
    WINEPREFIX="$(realpath -m "$1")"
    export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    echo "=== wine prefix $WINEPREFIX"
    # One server for every program the tests start; it ends with stop_wine. The boot
    # leaves wine's own services running under it, their output going nowhere: a
    # service started by a test program would hold that program's output open.
    wineserver -p
    wineboot --init </dev/null >/dev/null 2>&1 || true
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

stop_wine() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
}
