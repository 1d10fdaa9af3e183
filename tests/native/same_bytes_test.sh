#!/bin/sh
# The same arguments give the same setup file from the Linux builder and from the Windows one under Wine: names
# outside ASCII, from arguments and from a folder, are converted to the package's code page alike (a name written as a
# letter and a combining accent, as macOS stores names, in its composed form), and files are deflated and LZMA
# encoded alike, one stream each and in chains, machine code through the x86 branch filter alike.
#   usage: same_bytes_test.sh WINE_RUN PXPACK_EXE NATIVE_PXPACK STUB_EXE   (under a UTF-8 locale with code page 1252)
set -eu
[ $# -eq 4 ] || { echo "usage: $0 WINE_RUN PXPACK_EXE NATIVE_PXPACK STUB_EXE" >&2; exit 2; }
wine_run=$1
windows_pxpack=$2
. "$(dirname "$0")/script_test.sh"
native_pxpack=$(native_builder "$3")
stub=$4
enter_scratch same-bytes
cp "$stub" stub.exe
mkdir -p staging/Help "staging/Plugins/Adobe 8BF"
printf 'filter' >"staging/Plugins/Adobe 8BF/Café Filtre.8bf"
printf 'help' >staging/Help/Über.htm
printf 'readme' >readme.txt
# Text that compresses, so that the compressed builds store compressed entries: both link the same zlib and are built
# from the same LZMA SDK sources.
i=0
while [ $i -lt 400 ]; do printf 'line %d of the guide, with words that repeat\n' $i; i=$((i + 1)); done >guide.htm
# Machine code, which LZMA takes through the filter: the installer's own; packed twice, as two versions of a plug-in
# that differ little, so that --compress=lzma codes the second as a few bytes of a chain.
cp stub.exe code.dll
for compress in "" --compress --compress=lzma "--compress=lzma --no-chains"; do
    for run in native windows; do
        set -- $compress --stub stub.exe --out "$run.exe" --name "Filtres Café" --version "1.0 süß" --from staging \
            "root:readme.txt=Lisez-moi Noe$(printf '\314\210')l.txt" "languages:readme.txt=Franc$(printf '\314\247')ais.lng" \
            help:guide.htm plugins:code.dll plugins:code.dll=Code2.dll
        if [ $run = native ]; then "$native_pxpack" "$@" >$run.log 2>&1; else "$wine_run" "$windows_pxpack" "$@" >$run.log 2>&1; fi \
            || { cat $run.log; echo "FAILED: the $run builder refused ${compress:-without --compress}"; exit 1; }
    done
    cmp native.exe windows.exe || { echo "FAILED: the two builders wrote different files ${compress:-without --compress}"; exit 1; }
    case $compress in
        --compress) summary="3 of 7 files deflated;" ;;
        --compress=lzma) summary="7 of 7 files LZMA encoded (2 through the x86 branch filter), 7 of them in 1 chain;" ;;
        "--compress=lzma --no-chains") summary="3 of 7 files LZMA encoded (2 through the x86 branch filter);" ;;
        *) continue ;;
    esac
    grep -q "compressed: $summary" windows.log ||
        { cat windows.log; echo "FAILED: $compress did not make $summary"; exit 1; }
done
# Both hold the names in code page 1252: é is one byte, 0xE9.
grep -c "$(printf 'Caf\351 Filtre.8bf')" native.exe >/dev/null || { echo "FAILED: no 1252 name in the package"; exit 1; }
# The names typed or stored decomposed are held composed: ç and ë are one byte each.
for name in 'Fran\347ais.lng' 'Lisez-moi No\353l.txt'; do
    grep -c "$(printf "$name")" native.exe >/dev/null || { echo "FAILED: $name is not held composed"; exit 1; }
done
# A folder's file named as macOS stores names (the Linux builder reads such names; the Windows one opens files by
# their ANSI names, which a combining accent has none of) is packed under its composed name.
mkdir -p mac/Languages
printf 'langue' >"mac/Languages/Franc$(printf '\314\247')ais.lng"
"$native_pxpack" --stub stub.exe --out mac.exe --name Mac --version 1 --from mac >mac.log 2>&1 || { cat mac.log; exit 1; }
grep -c "$(printf 'Fran\347ais.lng')" mac.exe >/dev/null || { echo "FAILED: a folder's decomposed name is not held composed"; exit 1; }
echo "same bytes from both builders"
