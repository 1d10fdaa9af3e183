#!/bin/sh
# Runs the shipped 32-bit build/win32/setup.exe end to end, in a Debian chroot with 32-bit Wine run through qemu-user.
#
# The machines this is built on may run a kernel that refuses 32-bit code, so the host's Wine stays 64-bit. Here the
# 32-bit installer runs under qemu-i386, registered in binfmt_misc, inside a Debian chroot that has Debian's 32-bit
# and 64-bit Wine. The 64-bit end-to-end driver runs there under wine64, starts the 32-bit installer and drives it:
# the InstallerSmoke cases, one installer process each, and the InstallerNames cases (folders and names outside the
# ANSI code page, look-alike destinations), the InstallerVerdict cases (a new folder for a package that begins
# with destination files, the verdict that says whose fault a missing file is), the InstallerDestinations cases
# (texts that name no folder from a root, a run ended half way or asked to run again, each held by a 32-bit hook), the dialog at three display scales, shell32 loaded only once
# the folder picker opens, compressed setup files, installs without windows (/S, each outcome's exit code), a package
# for another code page (refused: nothing written), then under a Japanese locale the InstallerCodePage cases (folders
# whose names end in a byte equal to a backslash, for the installer and the builder) and the package for another
# code page again, a Western one there. The chroot and its Wine prefix are made once and
# kept outside the clone (scripts/win32-chroot.sh). Extra arguments go to the test
# program (--gtest_filter=...), and the code page cases are then left out. --prepare only makes the chroot and its
# prefix ready and builds nothing; --base-system only makes the chroot's base system, which needs debootstrap and
# nothing else (CI makes them while it installs and builds the rest). Needs root: debootstrap, binfmt_misc, mount
# and chroot.
set -e
cd "$(dirname "$0")/.."

PX_LOG_NAME=test-win32
. ./scripts/win32-chroot.sh
win32_chroot_as_root "$(pwd)/scripts/test-win32.sh" "$@"
# A wait for an installer's first window covers its start, which is emulated: slower than the driver's usual bound.
START_TIMEOUT_S=120
# The end-to-end cases that run the 32-bit file.
CASES='InstallerSmoke.*:InstallerMemory.*:InstallerNames.*:InstallerDestinations.*:InstallerDisplayScale.*:InstallerShellLoading.*:InstallerCompressed.*:InstallerVerdict.*:InstallerSilent*:InstallerForeignCodePage.*'

started=$(now)

case "$1" in
    --base-system)
        win32_chroot_base
        exit 0
        ;;
    --prepare)
        win32_chroot_start
        log "chroot and Wine prefix ready in $(($(now) - started)) s"
        exit 0
        ;;
esac

# In CI (.ci/run) both trees have been configured and built before, and other steps build beside this one.
if [ -z "$PX_CI_PREPARED" ]; then
    ./scripts/setup.sh
    cmake --preset win32 >/dev/null
    cmake --preset win64-tests >/dev/null
    cmake --build --preset win32 -j2
    # The hold module of the installer's width, which the InstallerDestinations cases hook into it.
    cmake --build --preset win32 -j2 --target run_hold_hook
    cmake --build --preset win64-tests -j2 --target e2e_tests
fi

win32_chroot_start
RUN_DIR=$(mktemp -d "$CHROOT/tmp/pexolan-win32.XXXXXX")
cp build/win32/setup.exe build/win32/tools/pxpack.exe build/win32/run_hold_hook.dll build/win64/tests/e2e/e2e_tests.exe \
    build/win64/lzma_chains.bin \
    "$RUN_DIR/"
INSIDE=${RUN_DIR#"$CHROOT"}
# Wine takes the ANSI code page from the locale: a Japanese one (code page 932) for the double-byte cases, compiled
# here, since the chroot has no locale sources; host and chroot are the same Debian release, so it loads there.
mkdir -p "$RUN_DIR/locale"
localedef -i ja_JP -f UTF-8 "$RUN_DIR/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
t=$(now)
log "running the 32-bit setup.exe (sha256 $(sha256sum build/win32/setup.exe | cut -c1-16)...) on display $CHROOT_DISPLAY"
status=0
run_cases() { # environment... -- gtest filter
    wait_for run_in "$CHROOT" env PX_E2E_SETUP="$INSIDE/setup.exe" PX_E2E_PXPACK="$INSIDE/pxpack.exe" \
        PX_E2E_RUN_HOLD="$INSIDE/run_hold_hook.dll" \
        PX_E2E_START_TIMEOUT_S=$START_TIMEOUT_S "$@"
}
run_cases "$WINE64" "$INSIDE/e2e_tests.exe" "--gtest_filter=$CASES" "$@" || status=$?
if [ $# -gt 0 ]; then
    log "arguments given: the code page 932 cases were left out"
elif [ -f "$RUN_DIR/locale/ja_JP.UTF-8/LC_CTYPE" ]; then
    run_cases LOCPATH="$INSIDE/locale" LC_ALL=ja_JP.UTF-8 "$WINE64" "$INSIDE/e2e_tests.exe" \
        --gtest_filter='InstallerCodePage.*:InstallerForeignCodePage.*' || status=$?
else
    log "no Japanese locale could be made: the code page 932 cases did not run"
    status=1
fi
log "tests took $(($(now) - t)) s; the whole run $(($(now) - started)) s"
exit $status
