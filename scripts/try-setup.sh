#!/bin/sh
# Tries a package author's own setup file as its users will get it, under Wine, in a private prefix with a viewer
# registered, so that the installer proposes the viewer's folder. A 32-bit setup file (built on the shipped installer)
# runs in the 32-bit Wine of scripts/test-win32.sh's chroot, emulated, and needs root; a 64-bit one runs in the
# host's wine64. With a display the installer opens there for use by hand; without one (or with CI set) Install is
# pressed for you. Either way the verdict, the installer's exit code and the installed tree are printed, and without a
# display a picture of the dialog is saved beside the setup file (NAME-try.png).
#
# Usage: scripts/try-setup.sh SETUP [--codepage N] [--dpi N] [--args ARGUMENTS]
#   --codepage N  the code page of the system's language for non-Unicode programs (the one users of your package
#                 have; 1252 by default): one of the ANSI code pages that pxpack --codepage takes
#   --dpi N       the display scale in pixels per inch: 96 is 100 % (the default), 144 is 150 %, 192 is 200 %
#   --args TEXT   the installer's arguments, as one text, exactly as they should reach it (no quotes added):
#                 '/S /LOG=Z:\tmp\try.log /D=Z:\tmp\Program Files\Pexolan'. The exit code is printed, and the
#                 log that /LOG= names, once the installer has ended.
# Exit status: 0 when the installer said "Installation successfull!" (with /S: when its exit code was 0), 1 otherwise,
# 2 for a usage error.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PX_LOG_NAME=try-setup

usage() {
    echo "usage: scripts/try-setup.sh SETUP [--codepage N] [--dpi N] [--args ARGUMENTS]" >&2
    exit 2
}
SETUP=
CODEPAGE=1252
DPI=96
ARGS=
HAS_ARGS=
while [ $# -gt 0 ]; do
    case $1 in
    --codepage) [ $# -ge 2 ] || usage; CODEPAGE=$2; shift 2 ;;
    --dpi) [ $# -ge 2 ] || usage; DPI=$2; shift 2 ;;
    --args) [ $# -ge 2 ] || usage; ARGS=$2; HAS_ARGS=1; shift 2 ;;
    -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "try-setup: unknown option $1" >&2; usage ;;
    *) [ -z "$SETUP" ] || usage; SETUP=$1; shift ;;
    esac
done
[ -n "$SETUP" ] || usage
[ -f "$SETUP" ] || { echo "try-setup: $SETUP is not a file" >&2; exit 2; }
case $DPI in '' | *[!0-9]*) echo "try-setup: --dpi takes pixels per inch, such as 96 or 144" >&2; exit 2 ;; esac
SETUP=$(cd "$(dirname "$SETUP")" && pwd)/$(basename "$SETUP")

# The code pages are the installer's table of them, which pxpack's help and refusals read too ("874 Thai" a line).
CODE_PAGES=$(sed -n 's/{\([0-9][0-9]*\), "\([^"]*\)"}/\n\1 \2\n/gp' "$ROOT/src/portable/code_pages.cpp" | grep '^[0-9]')
printf '%s\n' "$CODE_PAGES" | grep -q "^$CODEPAGE " || {
    echo "try-setup: --codepage takes a Windows ANSI code page: $(printf '%s\n' "$CODE_PAGES" | paste -sd, | sed 's/,/, /g')" >&2
    exit 2
}
# Wine takes the ANSI code page from the Unix locale: one locale per code page.
case $CODEPAGE in
874) LOCALE=th_TH ;; 932) LOCALE=ja_JP ;; 936) LOCALE=zh_CN ;; 949) LOCALE=ko_KR ;; 950) LOCALE=zh_TW ;;
1250) LOCALE=pl_PL ;; 1251) LOCALE=ru_RU ;; 1252) LOCALE=en_US ;; 1253) LOCALE=el_GR ;; 1254) LOCALE=tr_TR ;;
1255) LOCALE=he_IL ;; 1256) LOCALE=ar_EG ;; 1257) LOCALE=lt_LT ;; 1258) LOCALE=vi_VN ;;
*) echo "try-setup: no Unix locale is named here for code page $CODEPAGE: add one to $0" >&2; exit 2 ;;
esac

# The program's machine, from its PE header: 332 (i386) or 34404 (x86-64).
le_number() { od -An -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }
PE_OFFSET=$(le_number "$SETUP" 60 4)
MACHINE=$([ -n "$PE_OFFSET" ] && le_number "$SETUP" $((PE_OFFSET + 4)) 2)
case $MACHINE in
332) BITS=32 ;;
34404) BITS=64 ;;
*) echo "try-setup: $SETUP is not a Windows program (no setup file made by pxpack)" >&2; exit 2 ;;
esac

INTERACTIVE=
[ -n "$DISPLAY" ] && [ -z "$CI" ] && INTERACTIVE=1
if [ $BITS = 32 ]; then
    . "$ROOT/scripts/win32-chroot.sh"
    if [ -n "$HAS_ARGS" ]; then
        win32_chroot_as_root "$ROOT/scripts/try-setup.sh" "$SETUP" --codepage "$CODEPAGE" --dpi "$DPI" --args "$ARGS"
    else
        win32_chroot_as_root "$ROOT/scripts/try-setup.sh" "$SETUP" --codepage "$CODEPAGE" --dpi "$DPI"
    fi
fi
cd "$ROOT"

# The driver that presses Install is a 64-bit Windows program of the test build (PX_TRY_DRIVER names one built).
DRIVER=${PX_TRY_DRIVER:-$ROOT/build/win64/tests/demo/demo_driver.exe}
if [ -z "$PX_TRY_DRIVER" ]; then
    ./scripts/setup.sh
    cmake --preset win64-tests >/dev/null && nice -n 10 cmake --build --preset win64-tests -j2 --target demo_driver >/dev/null
fi
. ./scripts/setup-drive.sh

# The chosen locale, compiled into the run's folder, since the machine need not have it installed.
make_locale() { # folder
    mkdir -p "$1"
    localedef -i $LOCALE -f UTF-8 "$1/$LOCALE.UTF-8" >/dev/null 2>&1 || true
    [ -f "$1/$LOCALE.UTF-8/LC_CTYPE" ] || { echo "try-setup: the locale $LOCALE (code page $CODEPAGE) cannot be made here" >&2; exit 1; }
}

if [ $BITS = 32 ]; then
    [ -z "$INTERACTIVE" ] || { PX_CHROOT_DISPLAY=$DISPLAY; PX_CHROOT_XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}; }
    log "the 32-bit setup file runs in the chroot's 32-bit Wine, emulated (the first run makes the chroot: minutes)"
    win32_chroot_start
    RUN_DIR=$(mktemp -d "$CHROOT/tmp/pexolan-try.XXXXXX")
    INSIDE=${RUN_DIR#"$CHROOT"}
    # A private copy of the prefix, so that the viewer registered here stays out of the tests' prefix.
    run_in "$CHROOT" "$WINESERVER" -k >/dev/null 2>&1 || true
    cp -a "$CHROOT$PREFIX" "$RUN_DIR/prefix"
    PREFIX_INSIDE=$INSIDE/prefix
    run_in "$CHROOT" "$WINESERVER" -p >/dev/null 2>&1
    make_locale "$RUN_DIR/locale"
    px_wine() {
        run_in "$CHROOT" env LOCPATH="$INSIDE/locale" LC_ALL=$LOCALE.UTF-8 PX_DRIVER_START_TIMEOUT_S=120 "$WINE64" "$@"
    }
    px_winpath() { echo "Z:${1#"$CHROOT"}" | tr / '\\'; }
    cp "$SETUP" "$RUN_DIR/"
    cp "$DRIVER" "$RUN_DIR/demo_driver.exe"
    SETUP_RUN=$RUN_DIR/$(basename "$SETUP")
    DRIVER_RUN=$RUN_DIR/demo_driver.exe
else
    [ -n "$INTERACTIVE" ] || PX_FORCE_XVFB=1
    . ./scripts/wine-env.sh
    trap wine_session_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM HUP
    RUN_DIR=$PX_RUN_DIR
    make_locale "$RUN_DIR/locale"
    export LOCPATH="$RUN_DIR/locale" LC_ALL=$LOCALE.UTF-8
    wine_session_start
    px_wine() { "$ROOT/scripts/wine-run" "$@"; }
    px_winpath() { echo "Z:$1" | tr / '\\'; }
    SETUP_RUN=$SETUP
    DRIVER_RUN=$DRIVER
fi

# The log that /LOG= names before /D= in the arguments, once the installer has ended. A relative name is taken from
# the setup file's folder, where the driver starts it.
print_log() {
    log_name=$(printf '%s\n' "${ARGS%% /D=*}" |
        sed -n 's/^\(.* \)\{0,1\}\/LOG="\([^"]*\)".*/\2/p; t; s/^\(.* \)\{0,1\}\/LOG=\([^ ]*\).*/\2/p')
    [ -n "$log_name" ] || return 0
    case $log_name in
    [A-Za-z]:\\* | \\\\*) ;;
    *) log_name="$(px_winpath "$(dirname "$SETUP_RUN")")\\$log_name" ;;
    esac
    log_file=$(px_wine winepath.exe -u "$log_name" 2>/dev/null | tr -d '\r')
    [ $BITS = 64 ] || log_file=$CHROOT$log_file
    printf '== the log, %s\n' "$log_name"
    if [ -n "$log_file" ] && [ -f "$log_file" ]; then tr -d '\r' <"$log_file"; else echo "(none was written)"; fi
}

TARGET=$RUN_DIR/Pexolan
mkdir -p "$TARGET"
setup_drive_register_viewer "$TARGET"
setup_drive_set_dpi "$DPI"
echo "== $(basename "$SETUP"): $BITS-bit, code page $CODEPAGE, $((DPI * 100 / 96)) %; the viewer is registered in $TARGET"
status=0
if [ -n "$INTERACTIVE" ] && [ -z "$HAS_ARGS" ]; then
    echo "== the installer is open on $DISPLAY: install, then close it"
    px_wine "$(px_winpath "$SETUP_RUN")" || status=$?
    echo "installer exit code: $status"
else
    # The driver starts the installer with the arguments exactly as given (Wine would quote one holding a blank).
    SHOT=${SETUP%.*}-try.png
    set -- "$DRIVER_RUN" "$SETUP_RUN" "$DPI" "$RUN_DIR/report.txt" "$RUN_DIR/dialog.bmp"
    [ -z "$HAS_ARGS" ] || set -- "$@" "$ARGS"
    setup_drive_install "$@" || status=$?
    if grep -q '^the installer ended without a window$' "$RUN_DIR/report.txt"; then
        # A run with /S: its exit code is its verdict.
        grep -q '^installer exit code: 0$' "$RUN_DIR/report.txt" || status=1
    else
        grep -q '^verdict: Installation successfull!$' "$RUN_DIR/report.txt" || status=1
    fi
    print_log
    if [ -f "$RUN_DIR/dialog.bmp" ]; then
        convert "$RUN_DIR/dialog.bmp" "$SHOT"
        # Run through sudo, the picture still belongs to the one who asked for it.
        [ -z "$SUDO_UID" ] || chown "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$SHOT"
        echo "== saved $SHOT"
    fi
fi
echo "== installed tree"
setup_drive_print_tree "$TARGET"
exit $status
