# Sourced by the scripts: a private Wine prefix, a virtual display and one wineserver kept alive for the run.
PX_RUN_DIR=$(mktemp -d /tmp/pexolan-run.XXXXXX)
export WINEPREFIX="$PX_RUN_DIR/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
[ -x /usr/lib/wine/wine64 ] && export WINELOADER=/usr/lib/wine/wine64

wine_session_start() {
    if [ -z "$DISPLAY" ] || [ -n "$PX_FORCE_XVFB" ]; then
        # A server in a chroot (scripts/test-win32.sh) shows only in its abstract socket, which clients try first.
        for n in $(seq 90 140); do
            [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix ||
                { PX_DISPLAY=$n; break; }
        done
        Xvfb ":$PX_DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        PX_XVFB_PID=$!
        export DISPLAY=":$PX_DISPLAY"
        for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$PX_DISPLAY ] && break; sleep 0.1; done
        [ -e /tmp/.X11-unix/X$PX_DISPLAY ] || {
            echo "wine-env: the virtual display :$PX_DISPLAY did not start within 5 s" >&2
            return 1
        }
    fi
    if [ -n "$PX_WINE_TEMPLATE" ] && [ -f "$PX_WINE_TEMPLATE/system.reg" ]; then
        # A run inside the test run (scripts/try-setup.sh from its test) copies the prefix that the test run made
        # before its first test: a copy costs about a second of processor time, a new prefix about ten.
        cp -a "$PX_WINE_TEMPLATE" "$WINEPREFIX"
    else
        "$ROOT/scripts/wine-run" wineboot.exe -i >/dev/null 2>&1 || true
        # The 64-bit loader does not look in Wine's own font folder, so the frame's glyphs (Marlett) would be missing.
        [ -d /usr/share/wine/fonts ] && cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    # One server for the whole run, so that every later start costs a fraction of a second. A server that starts with
    # a program ends with its last one, and the next program then starts a server and Wine's services again (about
    # two seconds of processor time each). It can only start once the prefix exists, and after wineboot's own server
    # has ended: while that one runs, a second one gives up. It returns once it takes clients.
    waited=0
    timeout 60 wineserver -w >/dev/null 2>&1 || waited=$?
    [ $waited -ne 124 ] || echo "wine-env: gave up after 60 s waiting for the end of wineboot's Wine server" >&2
    wineserver -p >/dev/null 2>&1 || true
    # The first program of a server starts Wine's services, which then live as long as the server and keep what that
    # program had open as its output: started here, they hold no test's output, for which ctest would wait.
    "$ROOT/scripts/wine-run" wineboot.exe -i </dev/null >/dev/null 2>&1 || true
}

# Wine's desktop process is started by the first program that needs the desktop, keeps that program's error output
# open, and ends a second after the last program on the desktop: between tests it ended, and the next test paid for a
# new one, which held its output open. Held by a program started here, with no output, it lasts the whole session.
wine_hold_desktop() { # the keeper program (built from tests/support/desktop_keeper.cpp)
    ready="$PX_RUN_DIR/desktop-held"
    "$ROOT/scripts/wine-run" "$1" "Z:$(printf '%s' "$ready" | tr / '\\')" </dev/null >/dev/null 2>&1 &
    for _ in $(seq 300); do
        [ -e "$ready" ] && return 0
        sleep 0.1
    done
    echo "wine-env: the desktop could not be held ($1)" >&2
    return 1
}

# No window manager runs on the tests' virtual display, and Wine waits two seconds for one whenever it hides a window it
# left to the manager (a closed message box, the dialog at the end): up to 4 s per install, for nothing.
# Wine places the windows itself instead; what the programs see of them is the same.
wine_windows_unmanaged() {
    "$ROOT/scripts/wine-run" reg.exe add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
}

wine_session_stop() {
    wineserver -k >/dev/null 2>&1 || true
    [ -z "$PX_XVFB_PID" ] || kill "$PX_XVFB_PID" 2>/dev/null || true
    rm -rf "$PX_RUN_DIR"
}
