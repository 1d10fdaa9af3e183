#!/bin/sh
# The Linux builder refuses a file that is rewritten in place while it reads it, stored or deflated, and leaves no
# setup file; the run is held under gdb right after the file's first piece was read, the file is changed there, and
# the run goes on. A compressed build is bound by what it stores, not by its files' sizes.
#   usage: changed_while_read_test.sh PXPACK STUB_EXE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PXPACK STUB_EXE" >&2; exit 2; }
pxpack=$(realpath "$1")
stub=$(realpath "$2")
[ -x "$pxpack" ] || { echo "FAILED: no native pxpack at $pxpack (scripts/test.sh builds it)" >&2; exit 1; }
command -v gdb >/dev/null || { echo "gdb is missing: scripts/setup.sh installs it" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-changed.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# Failures go to a file: the cases run in a pipe's subshell.
fail() { echo "FAILED: $*" | tee -a failures.log; }

# Deflates well, so a compressed build reads the whole file through the deflater.
yes "pexolan plug-in data line" | head -c 3000000 >plugin.dll

# copier (the function that reads the file) | calls of it to let pass first (the stub's copy) | options
cases='
CopyFileBytes|1|
DeflateFileBytes|0|--compress
'
echo "$cases" | while IFS='|' read -r copier skip options; do
    [ -n "$copier" ] || continue
    cp plugin.dll changing.dll
    cat >held.gdb <<GDB
set pagination off
set confirm off
break $copier
ignore 1 $skip
run
break fread
continue
finish
shell printf 'XXXX' | dd of=changing.dll bs=1 seek=0 conv=notrunc status=none
shell printf 'YYYY' | dd of=changing.dll bs=1 seek=2999990 conv=notrunc status=none
delete
continue
GDB
    gdb -q -batch -x held.gdb --args "$pxpack" $options --stub "$stub" --out out.exe --name Changed --version 1 \
        plugins:changing.dll >gdb.log 2>&1 || true
    grep -q "changed as it was read" gdb.log || fail "$copier: no refusal: $(tail -3 gdb.log)"
    grep -q "exited with code 01" gdb.log || fail "$copier: not exit code 1: $(tail -3 gdb.log)"
    [ ! -e out.exe ] || fail "$copier: a setup file was left"
    [ -z "$(ls | grep pxpack-tmp)" ] || fail "$copier: a temporary file was left"
    echo "$copier" >>ran
done
[ "$(wc -l <ran)" -eq 2 ] || fail "not every case ran"

# Two files of 1.1 GB of zeros: 2.2 GB to read, a few MB to store.
truncate -s 1100M a.bin b.bin
"$pxpack" --compress --stub "$stub" --out big.exe --name Big --version 1 plugins:a.bin plugins:b.bin >big.log 2>&1 ||
    fail "compressed build of 2.2 GB that stores a few MB: $(cat big.log)"
if "$pxpack" --stub "$stub" --out stored.exe --name Big --version 1 plugins:a.bin plugins:b.bin >stored.log 2>&1; then
    fail "a stored build of 2.2 GB was not refused"
fi
grep -q "2,147,483,647" stored.log || fail "the refusal does not name the bound: $(cat stored.log)"
[ ! -e stored.exe ] || fail "a refused build left its setup file"

[ ! -e failures.log ] || exit 1
echo "changed files refused, compressed bound on stored sizes: passed"
