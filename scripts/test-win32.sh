#!/bin/sh
# Runs the shipped 32-bit build/win32/setup.exe end to end, in a Debian chroot with 32-bit Wine run through qemu-user.
#
# The machines this is built on may run a kernel that refuses 32-bit code, so the host's Wine stays 64-bit. Here the
# 32-bit installer runs under qemu-i386, registered in binfmt_misc, inside a Debian chroot that has Debian's 32-bit
# and 64-bit Wine. The 64-bit end-to-end driver runs there under wine64 and starts and drives the 32-bit installer
# (and the 32-bit pxpack.exe where a case builds a setup file): every case it holds, in one process, one Wine server
# and one prefix for the whole run. The list of cases is the driver's own (--gtest_list_tests), so a case added to
# the driver runs here too; the suites that need a set-up of their own are named in SUITES_SET_APART below with the
# reason. The signed setup files are made and signed on the host first (tests/e2e/signed_setup_test.sh --sign-into,
# with the Linux builder). The chroot and its Wine prefix are made once and kept outside the clone
# (scripts/win32-chroot.sh). Extra arguments go to the test program (--gtest_filter=...), and the pass under the
# Japanese locale is then left out. --prepare only makes the chroot and its prefix ready and builds nothing;
# --base-system only makes the chroot's base system, which needs debootstrap and nothing else (CI makes them while it
# installs and builds the rest). Needs root: debootstrap, binfmt_misc, mount and chroot.
set -e
cd "$(dirname "$0")/.."

PX_LOG_NAME=test-win32
. ./scripts/win32-chroot.sh
win32_chroot_as_root "$(pwd)/scripts/test-win32.sh" "$@"
# A wait for an installer's first window covers its start, which is emulated: slower than the driver's usual bound.
START_TIMEOUT_S=120
# The bound on each pass of the driver: a case that hangs fails in its own bounds first (every wait of the driver has
# one), so this only ends a run that the emulation itself stopped.
PASS_LIMIT_S=3600
# The suites that the first pass leaves out, each with the pass that runs it instead.
#   InstallerCodePage: the installer's ANSI code page must be 932, a double-byte one: the pass under a Japanese locale.
#   SignedSetup: its setup files are built by the 32-bit pxpack.exe and signed first, by tests/e2e/signed_setup_test.sh
#     (as test.sh runs it), which then runs the suite: the signing pass.
# InstallerForeignCodePage runs in both of the other passes: a Japanese package on the Western system, a Western one
# on the Japanese system.
SUITES_SET_APART='InstallerCodePage SignedSetup'
JAPANESE_PASS='InstallerCodePage.*:InstallerForeignCodePage.*'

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

. ./scripts/build-trees.sh
build_tree win32
# The hold module of the installer's width, which the InstallerDestinations cases hook into it.
build_tree win32 run_hold_hook
build_tree win64-tests e2e_tests

win32_chroot_start
RUN_DIR=$(mktemp -d "$CHROOT/tmp/pexolan-win32.XXXXXX")
cp build/win32/setup.exe build/win32/tools/pxpack.exe build/win32/run_hold_hook.dll build/win64/tests/e2e/e2e_tests.exe \
    build/win64/lzma_chains.bin tests/e2e/signed_setup_test.sh "$RUN_DIR/"
INSIDE=${RUN_DIR#"$CHROOT"}
# Wine takes the ANSI code page from the locale: a Japanese one (code page 932) for the double-byte cases, compiled
# here, since the chroot has no locale sources; host and chroot are the same Debian release, so it loads there.
mkdir -p "$RUN_DIR/locale"
localedef -i ja_JP -f UTF-8 "$RUN_DIR/locale/ja_JP.UTF-8" >/dev/null 2>&1 || true
run_driver() { # environment... (before the program) -- the driver's own arguments
    wait_for "$PASS_LIMIT_S" "the end-to-end driver" run_in "$CHROOT" env PX_E2E_SETUP="$INSIDE/setup.exe" \
        PX_E2E_PXPACK="$INSIDE/pxpack.exe" PX_E2E_RUN_HOLD="$INSIDE/run_hold_hook.dll" \
        PX_E2E_START_TIMEOUT_S=$START_TIMEOUT_S "$@"
}

# What the driver holds, suite by suite, as it lists itself.
run_driver "$WINE64" "$INSIDE/e2e_tests.exe" --gtest_list_tests | tr -d '\r' >"$RUN_DIR/cases.txt"
first_pass=""
for suite in $(sed -n 's/^\([^ ]*\)\..*/\1/p' "$RUN_DIR/cases.txt"); do
    case " $SUITES_SET_APART " in
        *" $suite "*) ;;
        *) first_pass="$first_pass${first_pass:+:}$suite.*" ;;
    esac
done
[ -n "$first_pass" ] || { log "the driver listed no cases"; exit 1; }
log "the first pass runs every suite of the driver but $SUITES_SET_APART: $(echo "$first_pass" | tr ':' ' ')"

t=$(now)
log "running the 32-bit setup.exe (sha256 $(sha256sum build/win32/setup.exe | cut -c1-16)...) on display $CHROOT_DISPLAY"
status=0
run_driver "$WINE64" "$INSIDE/e2e_tests.exe" "--gtest_filter=$first_pass" "$@" || status=$?
if [ $# -gt 0 ]; then
    log "arguments given: the pass under the Japanese locale and the signing pass were left out"
elif [ -f "$RUN_DIR/locale/ja_JP.UTF-8/LC_CTYPE" ]; then
    log "the pass under the Japanese locale (code page 932)"
    run_driver LOCPATH="$INSIDE/locale" LC_ALL=ja_JP.UTF-8 "$WINE64" "$INSIDE/e2e_tests.exe" \
        "--gtest_filter=$JAPANESE_PASS" || status=$?
else
    log "no Japanese locale could be made: the pass under it did not run"
    status=1
fi
if [ $# -eq 0 ]; then
    log "the signing pass: setup files built on the 32-bit installer, signed, checked and installed"
    # Debian's wine starts each program with the loader of its width: the 32-bit pxpack.exe, the 64-bit driver.
    run_driver TMPDIR="$INSIDE" sh "$INSIDE/signed_setup_test.sh" /usr/bin/wine "$INSIDE/pxpack.exe" \
        "$INSIDE/setup.exe" "$INSIDE/e2e_tests.exe" || status=$?
fi
log "tests took $(($(now) - t)) s; the whole run $(($(now) - started)) s"
exit $status
