#!/bin/sh
# Builds the shipped installer and builder twice, from two clones in different folders, and compares the bytes.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
REV=${1:-HEAD}
WORK=$(mktemp -d /tmp/pexolan-repro.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

for side in first second-copy; do
    git clone -q --no-hardlinks "$ROOT" "$WORK/$side"
    git -C "$WORK/$side" checkout -q "$REV"
    (cd "$WORK/$side" && cmake --preset win32 >/dev/null && cmake --build --preset win32 -j2 >/dev/null)
done

status=0
for file in setup.exe tools/pxpack.exe; do
    a="$WORK/first/build/win32/$file"
    b="$WORK/second-copy/build/win32/$file"
    if cmp -s "$a" "$b"; then
        printf 'identical  %-16s %s\n' "$file" "$(sha256sum "$a" | cut -c1-16)"
    else
        printf 'DIFFERENT  %s\n' "$file"
        status=1
    fi
done
exit $status
