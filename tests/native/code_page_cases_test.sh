#!/bin/sh
# The Linux builder reads and spells names in a code page as the installer does (from the same tables as the Windows
# builder), on the names where it once took iconv's conversion and glibc's letter case and disagreed: rows of the
# user's own characters, letters whose upper case Windows keeps apart, a character Windows spells by the second of its
# two byte pairs, and a letter that 1258 spells only with a combining accent. BuilderCodePageTables in the unit tests
# builds the same names with the Windows builder.
#   usage: code_page_cases_test.sh NATIVE_PXPACK STUB_EXE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 NATIVE_PXPACK STUB_EXE" >&2; exit 2; }
pxpack=$(realpath "$1")
stub=$(realpath "$2")
[ -x "$pxpack" ] || { echo "FAILED: no native pxpack at $pxpack (scripts/test.sh builds it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-code-pages.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$stub" stub.exe
printf 'bytes' >a.bin
failed=0

# Builds out.exe in a code page from names given as printf formats of UTF-8; its output in build.log.
build() {
    code_page=$1
    shift
    set -- --codepage "$code_page" --stub stub.exe --out out.exe --name Names --version 1 \
        $(for name in "$@"; do printf 'root:a.bin=%s\n' "$(printf "$name")"; done)
    rm -f out.exe
    "$pxpack" "$@" >build.log 2>&1
}

# The package holds each name as the bytes of a printf format, and --check finds nothing to report.
packs() {
    code_page=$1
    names=$2
    shift 2
    if ! build "$code_page" $names; then
        cat build.log
        echo "FAILED: code page $code_page: $names was refused"
        failed=1
        return
    fi
    for bytes in "$@"; do
        LC_ALL=C grep -cF "$(printf "$bytes")" out.exe >/dev/null ||
            { echo "FAILED: code page $code_page: no name $bytes in the package"; failed=1; }
    done
    "$pxpack" --codepage "$code_page" --check out.exe >check.log 2>&1 ||
        { cat check.log; echo "FAILED: code page $code_page: --check reports $names"; failed=1; }
}

# The build is refused with a message that holds the text.
refuses() {
    code_page=$1
    names=$2
    text=$(printf "$3")
    if build "$code_page" $names || ! grep -qF "$text" build.log; then
        cat build.log
        echo "FAILED: code page $code_page: $names was not refused with: $text"
        failed=1
    fi
}

# A package of names packed in one code page, checked in another: --check reports the entries of the numbers given.
check_reports() {
    packed_in=$1
    names=$2
    checked_in=$3
    shift 3
    if ! build "$packed_in" $names; then
        cat build.log
        echo "FAILED: code page $packed_in: $names was refused"
        failed=1
        return
    fi
    "$pxpack" --codepage "$checked_in" --check out.exe >check.log 2>&1 && status=0 || status=$?
    reported=$(grep -o ': entry [0-9]*' check.log | sed 's/: entry //' | tr '\n' ' ')
    if [ "$status" -ne 1 ] || [ "$reported" != "$* " ]; then
        cat check.log
        echo "FAILED: code page $checked_in: --check of $names reports entries '$reported', not '$* '"
        failed=1
    fi
}

# Greek sigma and final sigma, mu and the micro sign: two files each to Windows. Sigma and capital sigma: one.
packs 1253 '\317\203.txt \317\202.txt \316\274.txt \302\265.txt' '\363.txt' '\362.txt' '\354.txt' '\265.txt'
refuses 1253 '\317\203.txt \316\243.txt' 'installs to the same file as'
# i and dotless i: two files to Windows, in Turkish and in Korean.
packs 1254 'i.txt \304\261.txt' 'i.txt' '\375.txt'
packs 949 'i.txt \304\261.txt' '\251\245.txt'
# Rows of the user's own characters, which Windows maps to Unicode's private use area.
packs 949 '\356\200\200' '\311\241'
packs 936 '\356\223\206' '\241\100'
packs 950 '\356\273\224evil.txt' '\201\134evil.txt'
# A character of two byte pairs in 932: Windows spells it by the IBM row, FA 5C.
packs 932 '\347\272\212.txt' '\372\134.txt'
# 1258 spells A with a breve as one byte; A with a tilde only as A and a combining tilde, which names another file.
packs 1258 '\304\202.txt' '\303.txt'
refuses 1258 '\303\203.txt' "code page 1258 cannot spell '\303\203' (U+00C3) at character 1 of '\303\203.txt'"
refuses 1258 'A\314\203.txt' "code page 1258 cannot spell '\303\203' (U+00C3) at character 1 of '\303\203.txt'"
# Lead bytes of the user's rows with no trail byte after them: 949 C9 and FE, 950 81 (packed from 1252 and 1251,
# where they are letters).
check_reports 1252 'a\303\211.txt ab\303\276 ok.txt' 949 0 1
check_reports 1251 'ab\320\203 \320\203.txt' 950 0 1

[ "$failed" -eq 0 ] || exit 1
echo "the Linux builder reads every case as the installer does"
