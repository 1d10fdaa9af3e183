#!/bin/sh
# Signs setup files as a package author would, with a throwaway key and certificate, and checks the signatures
# and the installs: both a file that needs no padding and one that does must verify and install byte for byte.
#   usage: signed_setup_test.sh WINE_RUN PXPACK_EXE SETUP_EXE E2E_TESTS_EXE
# Signing runs natively here; the builder, the installer and the end-to-end check run under Wine.
set -eu
[ $# -eq 4 ] || { echo "usage: $0 WINE_RUN PXPACK_EXE SETUP_EXE E2E_TESTS_EXE" >&2; exit 2; }
wine_run=$1
pxpack=$2
stub=$3
e2e_tests=$4

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
for tool in openssl osslsigncode od cmp; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-signed.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

file_size() { wc -c <"$1" | tr -d ' '; }
# The bytes at a position, as hexadecimal pairs separated by single spaces.
bytes_at() { # file position count
    od -An -tx1 -j "$2" -N "$3" "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}
# A certificate entry of the table starts with its length, then revision 2.0 and type PKCS#7: 00 02 02 00.
expect_table_at() { # file position
    [ "$(bytes_at "$1" $(($2 + 4)) 4)" = "00 02 02 00" ] || fail "$1 has no certificate table at $2"
}
verify() { # file
    osslsigncode verify -CAfile cert.pem -in "$1" >verify.log 2>&1
}

echo "== a throwaway key and a self-signed code-signing certificate"
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=Pexolan test signer" \
    -addext "extendedKeyUsage=codeSigning" >openssl.log 2>&1 || { cat openssl.log; fail "openssl req"; }

echo "== an unsigned setup file, as pxpack builds it"
mkdir payload
head -c 70001 /dev/urandom >payload/Sharpen.8bf
head -c 3000 /dev/urandom >payload/guide.chm
printf 'Read me first.\r\n' >payload/readme.txt
cp "$stub" stub.exe
"$wine_run" "$pxpack" --stub stub.exe --out unsigned.exe --name "Signed Plugins" --version 2.1 \
    plugins-8bf:payload/Sharpen.8bf help:payload/guide.chm root:payload/readme.txt >pxpack.log 2>&1 ||
    { cat pxpack.log; fail "pxpack"; }
size=$(file_size unsigned.exe)
[ $((size % 8)) -eq 0 ] || fail "pxpack wrote $size bytes, not a multiple of 8"

# Positions are absolute, so bytes put between the directory and the trailer leave the package valid; three
# of them make signing pad the file with five zeros.
head -c $((size - 18)) unsigned.exe >unaligned.exe
printf 'xyz' >>unaligned.exe
tail -c 18 unsigned.exe >>unaligned.exe
unaligned_size=$(file_size unaligned.exe)

echo "== signing both"
osslsigncode sign -certs cert.pem -key key.pem -n "Signed Plugins" -in unsigned.exe -out signed.exe >sign.log 2>&1 ||
    { cat sign.log; fail "signing unsigned.exe"; }
osslsigncode sign -certs cert.pem -key key.pem -n "Signed Plugins" -in unaligned.exe -out signed-padded.exe \
    >sign.log 2>&1 || { cat sign.log; fail "signing unaligned.exe"; }
# Signing changes only the file header (checksum, table entry) and appends: the package stays where it was.
cmp -s -i 1024 -n $((size - 1024)) unsigned.exe signed.exe || fail "signing changed the package of signed.exe"
expect_table_at signed.exe "$size"
padding=$(((8 - unaligned_size % 8) % 8))
[ "$padding" -gt 0 ] || fail "the unaligned file needs no padding"
[ -z "$(bytes_at signed-padded.exe "$unaligned_size" "$padding" | tr -d '0 ')" ] ||
    fail "signed-padded.exe is not padded with $padding zeros"
expect_table_at signed-padded.exe $((unaligned_size + padding))

echo "== verification trusts the certificate"
for file in signed.exe signed-padded.exe; do
    verify "$file" || { cat verify.log; fail "osslsigncode verify refused $file"; }
done

echo "== a byte changed in the package after signing breaks the signature"
for file in signed.exe signed-padded.exe; do
    cp "$file" "tampered-$file"
    # A byte of the entries: only the directory and the trailer, far shorter, follow the last one.
    position=$((size - 2000))
    byte=$(od -An -tu1 -j "$position" -N 1 "$file" | tr -d ' ')
    # shellcheck disable=SC2059 # the format is the octal escape of the changed byte
    printf "$(printf '\\%03o' $((byte ^ 255)))" | dd of="tampered-$file" bs=1 seek="$position" conv=notrunc status=none
    ! cmp -s "$file" "tampered-$file" || fail "tampered-$file is unchanged"
    if verify "tampered-$file"; then
        cat verify.log
        fail "osslsigncode verify accepted tampered-$file"
    fi
done

echo "== pxpack lists the signed files"
for file in signed.exe signed-padded.exe; do
    "$wine_run" "$pxpack" --list "$file" >list.log 2>&1 || { cat list.log; fail "pxpack --list $file"; }
    grep -q 'Sharpen.8bf' list.log || { cat list.log; fail "pxpack --list $file lists no Sharpen.8bf"; }
done

echo "== the installer installs both byte for byte"
PX_SIGNED_SETUP_DIR=$work "$wine_run" "$e2e_tests" --gtest_filter='SignedSetup.*'
