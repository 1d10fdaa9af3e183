#!/bin/sh
# The main job: builds the installer and the builder, packs the sample package into a setup file and runs it.
# With a display it opens there for you to use; without one it installs into a temporary folder under a
# virtual display, prints the installed tree and saves a picture of the dialog (dist/screenshot.png).
# PX_DPI sets that run's display scale in pixels per inch (96 is 100 %, 144 is 150 %, 192 is 200 %); the picture
# of a scaled run is named after its scale (dist/screenshot-150.png).
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)

./scripts/setup.sh
echo "== building"
cmake --preset win32 >/dev/null && cmake --build --preset win32 -j2 >/dev/null
cmake --preset win64-tests >/dev/null && cmake --build --preset win64-tests -j2 --target setup pxpack demo_driver >/dev/null
cmake --preset native >/dev/null && cmake --build --preset native -j2 --target pxpack >/dev/null

pack() { # stub output
    build/native/tools/pxpack --stub "$1" --out "$2" --name "Sample Filters" --version "1.0" \
        root:samples/sample-package/readme.txt=SampleFilters-readme.txt \
        help:samples/sample-package/SampleFilters.htm \
        languages:samples/sample-package/Deutsch.lng=SampleFilters-Deutsch.lng \
        plugins:samples/sample-package/SampleFilters.ini \
        plugins-8bf:samples/sample-package/SoftGlow.8bf \
        plugins-8bf:samples/sample-package/PaperGrain.8bf \
        plugins-8bf:samples/sample-package/NightTint.8bf
}
mkdir -p dist
pack build/win32/setup.exe dist/SampleFilters-Setup.exe
echo "== made dist/SampleFilters-Setup.exe, the 32-bit setup file to hand out:"
build/native/tools/pxpack --list dist/SampleFilters-Setup.exe

# The kernel here may refuse 32-bit code, so the run uses the same installer built as a 64-bit program.
pack build/win64/setup.exe build/win64/SampleFilters-Setup64.exe

. ./scripts/wine-env.sh
. ./scripts/setup-drive.sh
trap wine_session_stop EXIT
px_wine() { "$ROOT/scripts/wine-run" "$@"; }
px_winpath() { echo "Z:$1" | tr / '\\'; }
if [ -n "$DISPLAY" ] && [ -z "$CI" ]; then
    wine_session_start
    echo "== opening the installer on $DISPLAY"
    px_wine build/win64/SampleFilters-Setup64.exe
    exit 0
fi

export PX_FORCE_XVFB=1
wine_session_start
TARGET="$PX_RUN_DIR/Pexolan"
mkdir -p "$TARGET"
# A viewer registered in the private prefix, so the installer proposes the temporary folder itself.
setup_drive_register_viewer "$TARGET"
DPI=${PX_DPI:-96}
PERCENT=$((DPI * 100 / 96))
SCREENSHOT=dist/screenshot.png
[ "$PERCENT" -eq 100 ] || SCREENSHOT=dist/screenshot-$PERCENT.png
setup_drive_set_dpi "$DPI"
echo "== installing under a virtual display at $PERCENT % into $TARGET"
setup_drive_install "$ROOT/build/win64/tests/demo/demo_driver.exe" "$ROOT/build/win64/SampleFilters-Setup64.exe" "$DPI" \
    "$PX_RUN_DIR/report.txt" "$PX_RUN_DIR/dialog.bmp" || true
echo "== installed tree"
setup_drive_print_tree "$TARGET"
if [ -e "$PX_RUN_DIR/dialog.bmp" ]; then
    convert "$PX_RUN_DIR/dialog.bmp" "$SCREENSHOT"
    echo "== saved $SCREENSHOT"
fi
