#!/bin/sh
# The test command: installs what is missing, builds the installer, the Linux builder and the tests, runs every
# test (under Wine where it is a Windows program).
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)

. ./scripts/build-trees.sh
build_tree win32
build_tree native pxpack
build_tree win64-tests
# The tests open windows: they get a virtual display of their own, never the user's.
PX_FORCE_XVFB=1
. ./scripts/wine-env.sh

wine_session_start || { wine_session_stop; exit 1; }
wine_windows_unmanaged || { wine_session_stop; exit 1; }
wine_hold_desktop "$ROOT/build/win64/tests/desktop_keeper.exe" || { wine_session_stop; exit 1; }
# The prefix as it is before any test, for the test that runs scripts/try-setup.sh, which needs one of its own.
cp -a "$WINEPREFIX" "$PX_RUN_DIR/template"
export PX_WINE_TEMPLATE="$PX_RUN_DIR/template"
status=0
export PX_SETUP32="$ROOT/build/win32/setup.exe"
# Wine's tests wait on its server and on windows for part of their time: one more than the processors keeps them busy.
ctest --preset win64-tests -j$(($(nproc) + 1)) "$@" || status=$?
wine_session_stop
exit $status
