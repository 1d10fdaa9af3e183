#!/bin/sh
# A build stopped by SIGINT, SIGTERM or SIGHUP leaves no temporary file and no setup file, and ends as the signal ends
# a program; a temporary that a killed build left (SIGKILL) is removed by the next build of the same output. Each build
# is held, through PXPACK_HOLD_FILE, after its first file is written, until the test has sent its signal: nothing here
# races the build.
#   usage: interrupted_build_test.sh PXPACK STUB_EXE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PXPACK STUB_EXE" >&2; exit 2; }
pxpack=$(realpath "$1")
stub=$(realpath "$2")
[ -x "$pxpack" ] || { echo "SKIPPED: no native pxpack at $pxpack (cmake --preset native)"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-interrupted.XXXXXX")
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# A large build: two files of 64 MiB each (sparse: they take no disk).
mkdir -p staging/Plugins
truncate -s 64M staging/Plugins/first.dll
truncate -s 64M staging/Plugins/second.dll
leftovers() { find . -maxdepth 1 -name 'Setup.exe*' | sort | tr '\n' ' '; }

# Starts a build held after its first file; returns once it is held there. Its standard input is a FIFO that this
# shell keeps open, so the build waits until the FIFO is closed or a signal comes.
start_held_build() {
    rm -f held gate && mkfifo gate
    PXPACK_HOLD_FILE=held "$pxpack" --quiet --stub "$stub" --out Setup.exe --name Big --version 1 --from staging \
        <gate >build.out 2>&1 &
    build=$!
    exec 3>gate
    while [ ! -e held ]; do
        kill -0 $build 2>/dev/null || { fail "the build ended before its hold: $(cat build.out)"; return 1; }
        sleep 0.05
    done
}

for signal_and_number in INT:2 TERM:15 HUP:1; do
    signal=${signal_and_number%:*}
    start_held_build || continue
    [ -n "$(find . -maxdepth 1 -name 'Setup.exe.pxpack-tmp*')" ] || fail "$signal: no temporary while held"
    kill -$signal $build
    status=0
    wait $build || status=$?
    exec 3>&-
    expected=$((128 + ${signal_and_number#*:}))
    [ $status = $expected ] || fail "$signal: exit status $status, not $expected"
    [ -z "$(leftovers)" ] || fail "$signal: left $(leftovers)"
done

# SIGKILL cannot be caught: its temporary stays, under the name the documentation gives, until the next build.
start_held_build
kill -KILL $build
wait $build || true
exec 3>&-
[ -e Setup.exe.pxpack-tmp ] || fail "SIGKILL: no Setup.exe.pxpack-tmp left, found: $(leftovers)"
printf 'older' >Setup.exe.pxpack-tmp7
printf 'keep' >Setup.exe.pxpack-tmp-notes
"$pxpack" --quiet --stub "$stub" --out Setup.exe --name Big --version 1 --from staging </dev/null >/dev/null ||
    fail "the next build failed"
[ "$(leftovers)" = "./Setup.exe ./Setup.exe.pxpack-tmp-notes " ] || fail "the next build left: $(leftovers)"

[ $failures = 0 ] || exit 1
echo "stopped builds leave nothing behind"
