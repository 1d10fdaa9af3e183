#!/bin/sh
# Writes the builder's code page tables (tools/code_pages/) anew from Windows' conversion as Wine does it: run after a
# change of Wine's code pages, and commit what changed. The test BuilderCodePageTables.AgreeWithTheSystem says when
# the tables and the system differ.
#   usage: scripts/make-code-page-tables.sh   (needs the 64-bit test tree: cmake --preset win64-tests)
set -eu
cd "$(dirname "$0")/.."
cmake --build --preset win64-tests --target code_page_table_writer >/dev/null
out=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-code-pages.XXXXXX")
trap 'rm -rf "$out"' EXIT
# A prefix of its own, made for this run: the tables do not depend on its locale, only on Wine's code page files.
export WINEPREFIX="$out/prefix"
./scripts/wine-run build/win64/tests/code_page_table_writer.exe "Z:$(echo "$out" | tr / '\\')"
# Its server ends on its own once the program has; the folder goes only after that.
wineserver -w
mkdir -p tools/code_pages
cp "$out"/*.inc tools/code_pages/
echo "wrote $(ls "$out"/*.inc | wc -l) files to tools/code_pages/"
