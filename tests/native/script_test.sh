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

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
