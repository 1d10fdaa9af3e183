#!/bin/sh
# The Linux builder packs from --from DIR only the files its walk of DIR saw: a symbolic link put in a file's place
# after the walk (to a file outside DIR), or another file, is refused with a message naming the file, and no setup
# file is left. The run is held under gdb at a point each case picks (before the files are measured, or before a
# file's bytes are copied), the file is swapped there, and the run goes on.
#   usage: link_swapped_in_test.sh PXPACK STUB_EXE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PXPACK STUB_EXE" >&2; exit 2; }
pxpack=$(realpath "$1")
stub=$(realpath "$2")
[ -x "$pxpack" ] || { echo "FAILED: no native pxpack at $pxpack (scripts/test.sh builds it)" >&2; exit 1; }
command -v gdb >/dev/null || { echo "gdb is missing: scripts/setup.sh installs it" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-swapped.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# Failures go to a file: the cases run in a pipe's subshell.
fail() { echo "FAILED: $*" | tee -a failures.log; }

printf 'a secret outside the folder' >secret.txt

# where the run is held | calls of it to let pass first (the stub's copy) | what takes the file's place (the walked
# file moved aside, so that the new one cannot take its number) | options | what the refusal says
cases='
BuildSetup|0|ln -s ../../secret.txt|--compress=lzma|symbolic link now
CopyFileBytes|1|ln -s ../../secret.txt||took its place after the folder was read
LzmaFileBytes|0|ln -s ../../secret.txt|--compress=lzma --no-chains|took its place after the folder was read
ReadFileBytes|0|ln -s ../../secret.txt|--compress=lzma|took its place after the folder was read
CopyFileBytes|1|cp ../../secret.txt||took its place after the folder was read
'
echo "$cases" | while IFS='|' read -r holder skip swap options said; do
    [ -n "$holder" ] || continue
    rm -rf viewer out.exe
    mkdir -p viewer/Plugins
    # Long and alike, so that a compressed build reads it through the encoder.
    yes 'the plug-in that was walked' | head -c 100000 >viewer/Plugins/plugin.dll
    cat >held.gdb <<GDB
set pagination off
set confirm off
break $holder
ignore 1 $skip
run
shell cd viewer/Plugins && mv plugin.dll ../../walked.dll && $swap plugin.dll
delete
continue
GDB
    gdb -q -batch -x held.gdb --args "$pxpack" $options --stub "$stub" --out out.exe --name Swapped --version 1 \
        --from viewer >gdb.log 2>&1 || true
    what="$holder, $swap"
    grep "pxpack: " gdb.log | grep "viewer/Plugins/plugin.dll" | grep -q "$said" ||
        fail "$what: no refusal naming the file: $(grep pxpack: gdb.log || tail -3 gdb.log)"
    grep -q "exited with code 01" gdb.log || fail "$what: not exit code 1: $(tail -3 gdb.log)"
    [ ! -e out.exe ] || fail "$what: a setup file was left"
    [ -z "$(ls | grep pxpack-tmp)" ] || fail "$what: a temporary file was left"
    echo "$what" >>ran
done
[ "$(wc -l <ran)" -eq 5 ] || fail "not every case ran"

# Without a swap, the same folder packs.
rm -rf viewer && mkdir -p viewer/Plugins && printf 'the plug-in' >viewer/Plugins/plugin.dll
"$pxpack" --stub "$stub" --out out.exe --name Kept --version 1 --from viewer >kept.log 2>&1 ||
    fail "the folder unswapped was not packed: $(cat kept.log)"

[ ! -e failures.log ] || exit 1
echo "links and files swapped in after the walk refused: passed"
