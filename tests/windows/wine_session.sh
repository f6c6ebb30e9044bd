# Sourced by the Windows test scripts: a wine prefix of their own and one wine server
# kept up while the tests run. The programs see the caller's X server, if it set
# DISPLAY (the windowed program and its tests need one; the console programs do not).
#   start_wine PREFIX_DIR   (made fresh)     configure_wine_windows     stop_wine

start_wine() {
    export WINEPREFIX
    WINEPREFIX="$(realpath -m "$1")"
    # No Mono or Gecko to install; and no winemenubuilder, which would copy each
    # Start-menu shortcut a program makes (the installer's) into the desktop's menus
    # outside the prefix, and leave it there after the uninstall.
    export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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

# The prefix as the windows need it. The Japanese system's font that they ask for by
# name is drawn with IPA P Gothic (wine's own dialogs and message boxes find their
# Japanese glyphs there too), Times New Roman with Liberation Serif, which has its
# metrics. Wine draws the window frames itself: with no window manager in the X
# server, a window it left to one would take a second to go away.
configure_wine_windows() {
    local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
    wine reg add "$key\\FontSubstitutes" /v 'ＭＳ Ｐゴシック' /t REG_SZ /d IPAPGothic /f
    wine reg add "$key\\FontSubstitutes" /v 'Times New Roman' /t REG_SZ /d 'Liberation Serif' /f
    wine reg add "$key\\FontLink\\SystemLink" /v Tahoma /t REG_MULTI_SZ /d 'ipagp.ttf,IPAPGothic' /f
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f
    # The frames' buttons are glyphs of wine's Marlett, which a new prefix lacks.
    if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
        cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    fi
} >/dev/null 2>&1 </dev/null

stop_wine() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
}
