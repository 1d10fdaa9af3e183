#!/bin/sh
# The layers' arrows only go down: src/portable includes nothing of Windows and nothing outside its folder (it is
# built natively and fuzzed), src/win32 nothing of src/ui, and the builder (tools/, the fuzz targets) nothing of
# src/ui, neither by an include nor by compiling its files. No two headers share an include guard: the one read second
# would be taken as empty, and its declarations lost wherever both are included. No two files of the builder include
# each other, directly or in a circle, a header and its source counting as one file: a circle has no lower file to
# read and change first.
#   usage: layers_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
cd "$1"
found=0

# Prints the lines of the files that match the pattern, and remembers that an arrow went up.
refuse() {
    why=$1
    pattern=$2
    shift 2
    lines=$(grep -EnH "$pattern" "$@" 2>/dev/null || true)
    if [ -n "$lines" ]; then
        printf '%s:\n%s\n' "$why" "$lines"
        found=1
    fi
}

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
windows_headers='<(win[a-z0-9_]*|sh[a-z0-9_]*|objbase|ole2|commctrl|commdlg|tchar|direct|io|process)\.h>'
refuse "src/portable includes a Windows header" "$include$windows_headers" src/portable/*
refuse "src/portable includes a file outside its folder" "$include\"[^\"]*/" src/portable/*
refuse "src/win32 includes the user interface" "$include\"([^\"]*/)?ui/" src/win32/*
refuse "the builder includes the user interface" "$include\"([^\"]*/)?(src/)?ui/" tools/* fuzz/*.cpp fuzz/*.h
refuse "the builder compiles a file of the user interface" "src/ui/" tools/CMakeLists.txt fuzz/CMakeLists.txt

shared_guards=$(for header in src/*/*.h tools/*.h; do
    sed -n 's/^#ifndef[[:space:]]*\([A-Z0-9_]*_H\)[[:space:]]*$/\1/p' "$header" | head -n 1
done | sort | uniq -d)
for guard in $shared_guards; do
    refuse "two headers share the include guard $guard" "^#ifndef[[:space:]]*$guard[[:space:]]*\$" src/*/*.h tools/*.h
done

# Each file of the builder (x.h and x.cpp as one) with the files it includes; then every file reached through others,
# and the files that reach themselves.
circles=$(awk '
    FNR == 1 { from = FILENAME; sub(/.*\//, "", from); sub(/\.[a-z]+$/, "", from) }
    /^[ \t]*#[ \t]*include[ \t]*"[^"\/]*\.h"/ {
        to = $0
        sub(/^[^"]*"/, "", to)
        sub(/\.h".*$/, "", to)
        node[from] = 1
        node[to] = 1
        if (to != from) edge[from, to] = 1
    }
    END {
        for (k in node) for (i in node) if ((i, k) in edge) for (j in node) if ((k, j) in edge) edge[i, j] = 1
        for (i in node) if ((i, i) in edge) print i
    }' tools/*.h tools/*.c tools/*.cpp | sort | tr '\n' ' ')
if [ -n "$circles" ]; then
    printf 'the builder'"'"'s files include each other in a circle, through: %s\n' "$circles"
    found=1
fi

[ "$found" -eq 0 ] || exit 1
echo "every arrow goes down"
