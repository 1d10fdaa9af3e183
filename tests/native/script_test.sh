# What the script tests share, sourced by each: the Linux builder they need, a scratch folder that goes at exit, and
# failures counted rather than ending the test at the first.

# The builder's full path; the test fails where it was not built.
native_builder() {
    [ -x "$1" ] || { echo "FAILED: no native pxpack at $1 (scripts/test.sh builds it)" >&2; exit 1; }
    realpath "$1"
}

# Makes a scratch folder named after the test, removed at exit, and goes into it; $work names it.
enter_scratch() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cd "$work"
}

# The preamble of a test that checks the Linux builder against liblzma through Python: its two arguments (the
# builder, the installer stub), $pxpack and $stub.exe in a scratch folder named name.
reference_test() { # name native-pxpack stub-exe
    name=$1
    shift
    [ $# -eq 2 ] || { echo "usage: $0 NATIVE_PXPACK STUB_EXE" >&2; exit 2; }
    pxpack=$(native_builder "$1")
    command -v python3 >/dev/null || { echo "FAILED: no python3 (scripts/setup.sh installs it)" >&2; exit 1; }
    enter_scratch "$name"
    cp "$2" stub.exe
}

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
