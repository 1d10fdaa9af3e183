#!/bin/sh
# The progress line: a build and an extraction of more than a few megabytes show the bytes done of the total and the
# file at hand on standard error when it is a terminal (a pseudo-terminal made by script(1)), and nothing when it is
# a file or --quiet is given; a small build shows none either. With --progress, builds and extractions of any size
# print plain lines on standard error whatever it is (a file here): one as each file starts, one as each further pass
# over a file starts (LZMA encoding machine code again without the x86 filter), and standard output stays as it was.
#   usage: progress_test.sh PXPACK STUB_EXE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PXPACK STUB_EXE" >&2; exit 2; }
pxpack=$(realpath "$1")
stub=$(realpath "$2")
[ -x "$pxpack" ] || { echo "FAILED: no native pxpack at $pxpack (scripts/test.sh builds it)" >&2; exit 1; }
command -v script >/dev/null || { echo "FAILED: no script(1) to make a terminal (util-linux has it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-progress.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
mkdir -p big/Plugins small
truncate -s 40M big/Plugins/first.dll
truncate -s 40M big/Plugins/second.dll
printf 'read me' >small/readme.txt
# Runs pxpack with standard error on a terminal; what the terminal showed, line breaks and carriage returns as newlines.
on_terminal() {
    script -qec "$pxpack $*" /dev/null </dev/null | tr '\r' '\n' >shown.txt
}
build="--stub $stub --name Big --version 1"

on_terminal $build --out big.exe --from big
grep -q '^pxpack: [0-9.]* of 84\.[0-9] MB, big/Plugins/first\.dll' shown.txt || fail "a build on a terminal: $(cat shown.txt)"
grep -q '^pxpack: [0-9.]* of 84\.[0-9] MB, big/Plugins/second\.dll' shown.txt || fail "no line for the second file"
on_terminal --extract big.exe unpacked
grep -q '^pxpack: [0-9.]* of 83\.[0-9] MB, second\.dll' shown.txt || fail "an extraction on a terminal: $(cat shown.txt)"
on_terminal --quiet $build --out quiet.exe --from big
! grep -q ' MB, ' shown.txt || fail "--quiet showed progress"
on_terminal $build --out small.exe --from small
! grep -q ' MB, ' shown.txt || fail "a small build showed progress"
# The tests' stub is the 64-bit installer, which every build notes.
without_stub_note() { grep -v 'is a 64-bit program' "$1" || true; }
"$pxpack" $build --out file.exe --from big >out.txt 2>err.txt
[ -z "$(without_stub_note err.txt)" ] || fail "progress went to a file: $(cat err.txt)"
rm -rf unpacked && "$pxpack" --extract big.exe unpacked >out.txt 2>err.txt
[ ! -s err.txt ] || fail "an extraction's progress went to a file: $(cat err.txt)"

# --progress into a log: small files, compressed, machine code among them.
mkdir -p logged/Plugins
printf 'read me' >logged/readme.txt
cp "$stub" logged/Plugins/code.dll
"$pxpack" $build --compress=lzma --out logged.exe --from logged >plain.txt 2>/dev/null
mv logged.exe plain.exe
"$pxpack" $build --compress=lzma --progress --out logged.exe --from logged >out.txt 2>err.txt || fail "a build with --progress"
cmp -s plain.exe logged.exe || fail "--progress changed the setup file"
cmp -s plain.txt out.txt || fail "--progress changed the standard output: $(cat out.txt)"
for line in "^pxpack: progress: 0 of [0-9]* bytes: $stub\$" \
    '^pxpack: progress: [0-9]* of [0-9]* bytes, file 1 of 2: logged/Plugins/code\.dll$' \
    '^pxpack: progress: [0-9]* of [0-9]* bytes, file 2 of 2: logged/readme\.txt$'; do
    grep -q -- "$line" err.txt || fail "a build's log has no line $line: $(cat err.txt)"
done
# One stream per file: a file that is coded again shows its second pass.
"$pxpack" $build --compress=lzma --no-chains --progress --out separate.exe --from logged >out.txt 2>err.txt ||
    fail "a build with --no-chains and --progress"
line='^pxpack: progress: [0-9]* of [0-9]* bytes, file 1 of 2: logged/Plugins/code\.dll (pass 2)$'
grep -q -- "$line" err.txt || fail "a build's log has no line $line: $(cat err.txt)"
"$pxpack" --quiet --progress --extract logged.exe logged-unpacked >out.txt 2>err.txt || fail "an extraction with --progress"
grep -q '^pxpack: progress: [0-9]* of [0-9]* bytes, file 2 of 2: readme\.txt$' err.txt ||
    fail "an extraction's log (--quiet besides) has no line for its second file: $(cat err.txt)"
grep -q 'progress' out.txt && fail "an extraction's progress went to standard output"
"$pxpack" --list --json --progress logged.exe >out.txt 2>err.txt || fail "--list --json --progress"
[ "$(head -c 12 out.txt)" = '{"package": ' ] && ! grep -q 'progress' out.txt || fail "--list --json: $(cat out.txt)"

[ $failures = 0 ] || exit 1
echo "progress redrawn on a terminal only, and in plain lines with --progress"
