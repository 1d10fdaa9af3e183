#!/bin/sh
# A build stopped by SIGINT, SIGTERM or SIGHUP leaves no temporary file and no setup file, and ends as the signal ends
# a program; a temporary that a killed build left (SIGKILL) is removed by the next build of the same output. Each build
# is held under gdb as it begins its second file (its first one written), and the signal is delivered there: nothing
# here races the build.
#   usage: interrupted_build_test.sh PXPACK STUB_EXE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PXPACK STUB_EXE" >&2; exit 2; }
pxpack=$(realpath "$1")
stub=$(realpath "$2")
[ -x "$pxpack" ] || { echo "FAILED: no native pxpack at $pxpack (scripts/test.sh builds it)" >&2; exit 1; }
command -v gdb >/dev/null || { echo "gdb is missing: scripts/setup.sh installs it" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-interrupted.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

mkdir -p staging/Plugins
head -c 3000000 /dev/urandom >staging/Plugins/first.dll
head -c 3000000 /dev/urandom >staging/Plugins/second.dll
leftovers() { find . -maxdepth 1 -name 'Setup.exe*' | sort | tr '\n' ' '; }

# Runs a build under gdb, held at the third copy of a file (the stub's, the first file's, then the second file's),
# where it notes the temporaries in held.list and then does what $1 says: "signal SIGTERM" delivers the signal and
# lets the build go on, "kill" ends it outright.
held_build() {
    rm -f held.list
    cat >held.gdb <<GDB
set pagination off
set confirm off
handle SIGINT SIGTERM SIGHUP nostop noprint pass
break CopyFileBytes
ignore 1 2
run
shell find . -maxdepth 1 -name 'Setup.exe.pxpack-tmp*' >held.list
delete
$1
GDB
    gdb -q -batch -x held.gdb --args "$pxpack" --quiet --stub "$stub" --out Setup.exe --name Big --version 1 \
        --from staging </dev/null >gdb.log 2>&1 || true
    [ -s held.list ] || fail "$1: the build was not held with its temporary: $(tail -3 gdb.log)"
}

for signal in INT TERM HUP; do
    held_build "signal SIG$signal"
    grep -q "Program terminated with signal SIG$signal" gdb.log || fail "SIG$signal: not ended by it: $(tail -3 gdb.log)"
    [ -z "$(leftovers)" ] || fail "SIG$signal: left $(leftovers)"
done

# SIGKILL cannot be caught: its temporary stays, under the name the documentation gives, until the next build.
held_build kill
[ -e Setup.exe.pxpack-tmp ] || fail "SIGKILL: no Setup.exe.pxpack-tmp left, found: $(leftovers)"
printf 'older' >Setup.exe.pxpack-tmp7
printf 'keep' >Setup.exe.pxpack-tmp-notes
"$pxpack" --quiet --stub "$stub" --out Setup.exe --name Big --version 1 --from staging </dev/null >/dev/null ||
    fail "the next build failed"
[ "$(leftovers)" = "./Setup.exe ./Setup.exe.pxpack-tmp-notes " ] || fail "the next build left: $(leftovers)"

[ $failures = 0 ] || exit 1
echo "stopped builds leave nothing behind"
