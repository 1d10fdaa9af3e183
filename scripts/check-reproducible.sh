#!/bin/sh
# Compares the shipped installer and builders of this checkout (build/win32, and the Linux builder of build/native, as
# the tests use them; built first when missing) with one clean build of the same commit from a clone in another
# folder: the bytes must not depend on the folder or the machine's state. A checkout with uncommitted changes to the sources is compared with a clone of its
# commit, so the check says so and fails.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
WORK=$(mktemp -d /tmp/pexolan-repro.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# What the builds are made of.
SOURCES="src res tools cmake CMakeLists.txt CMakePresets.json"
if [ -n "$(git status --porcelain --untracked-files=no -- $SOURCES)" ]; then
    echo "check-reproducible: the checkout's sources have uncommitted changes; commit them first" >&2
    exit 1
fi
. ./scripts/build-trees.sh
build_tree win32 >/dev/null
build_tree native pxpack >/dev/null
git clone -q --no-hardlinks "$ROOT" "$WORK/second-copy"
git -C "$WORK/second-copy" checkout -q "$(git rev-parse HEAD)"
# Compiled afresh, never taken from a compiler cache (CI's, say), so that each object file is made twice.
(cd "$WORK/second-copy" && export CCACHE_DISABLE=1 && cmake --preset win32 >/dev/null && cmake --build --preset win32 -j2 >/dev/null &&
    cmake --preset native >/dev/null && cmake --build --preset native -j2 --target pxpack >/dev/null)

status=0
for file in win32/setup.exe win32/tools/pxpack.exe native/tools/pxpack; do
    a="$ROOT/build/$file"
    b="$WORK/second-copy/build/$file"
    if cmp -s "$a" "$b"; then
        printf 'identical  %-22s %s\n' "$file" "$(sha256sum "$a" | cut -c1-16)"
    else
        printf 'DIFFERENT  %s\n' "$file"
        status=1
    fi
done
exit $status
