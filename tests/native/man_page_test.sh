#!/bin/sh
# The man page docs/pxpack.1, written by hand, stays true to the builder: it renders without a warning, has the
# sections a reader looks for, names the builder's version, and its OPTIONS are the options of --help, no more and no
# fewer.
#   usage: man_page_test.sh SOURCE_DIR PXPACK
set -eu
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR PXPACK" >&2; exit 2; }
page=$(realpath "$1")/docs/pxpack.1
pxpack=$(realpath "$2")
[ -x "$pxpack" ] || { echo "FAILED: no native pxpack at $pxpack (scripts/test.sh builds it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

groff -ww -z -man "$page" 2>"$work/warnings.txt" || fail "groff cannot read the page"
[ ! -s "$work/warnings.txt" ] || fail "groff warns: $(cat "$work/warnings.txt")"
LC_ALL=C MANWIDTH=100 man -l "$page" 2>"$work/man-warnings.txt" | col -b >"$work/man.txt"
[ ! -s "$work/man-warnings.txt" ] || fail "man warns: $(cat "$work/man-warnings.txt")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' EXAMPLES FILES 'SEE ALSO'; do
    grep -qx "$section" "$work/man.txt" || fail "no section $section"
done
version=$("$pxpack" --tool-version | sed -n '1s/^pxpack //p')
grep -q "^\.TH PXPACK 1 .*\"pxpack $version\"" "$page" || fail "the page does not name pxpack $version"

# The option names at the start of a line: "--quiet, -q", "--compress[=deflate|=lzma]" and "--compress=lzma" name
# --quiet, -q and --compress.
option_names() {
    awk '{ for (i = 1; i <= NF; i++) { if ($i !~ /^-/) break; name = $i; sub(/[[=,].*$/, "", name); print name } }' |
        sort -u
}
"$pxpack" --help | grep '^  -' | option_names >"$work/help-options.txt"
# The page's: the tag line of each item (the line after .TP) in its OPTIONS section, every option named on it.
sed -n '/^\.SH OPTIONS/,/^\.SH /{/^\.TP/{n;p}}' "$page" | sed 's/\\-/-/g; s/^\.[A-Z]* //; s/"[^"]*"/ /g' |
    tr ' ' '\n' | grep '^-' | option_names >"$work/page-options.txt"
[ -s "$work/help-options.txt" ] || fail "no options found in --help"
comm -23 "$work/help-options.txt" "$work/page-options.txt" | while read -r option; do
    echo "FAILED: --help's $option is not among the page's OPTIONS" >&2
    echo x >>"$work/missing.txt"
done
comm -13 "$work/help-options.txt" "$work/page-options.txt" | while read -r option; do
    echo "FAILED: the page's $option is not in --help" >&2
    echo x >>"$work/missing.txt"
done
[ ! -e "$work/missing.txt" ] || fail "the page's OPTIONS differ from --help's options"

[ $failures = 0 ] || exit 1
echo "the man page renders cleanly and lists the options of --help"
