#!/bin/sh
# Response files: the sample package built from a file kept in a folder of its own (a UTF-8 byte order mark, CRLF line
# ends, comments, indented lines, a name with spaces and an accent, relative paths), started from another folder
# with an argument added after it, gives the same bytes as the same build typed on the command line, from the Linux
# builder and from the Windows one under Wine; a response file that cannot be read, or a line that is wrong, is
# refused with the file and line named, and nothing is written.
#   usage: response_file_test.sh SOURCE_DIR WINE_RUN PXPACK_EXE NATIVE_PXPACK STUB_EXE   (under a UTF-8 locale)
set -eu
[ $# -eq 5 ] || { echo "usage: $0 SOURCE_DIR WINE_RUN PXPACK_EXE NATIVE_PXPACK STUB_EXE" >&2; exit 2; }
source_dir=$(realpath "$1")
wine_run=$2
windows_pxpack=$3
. "$(dirname "$0")/script_test.sh"
native_pxpack=$(native_builder "$4")
stub=$5
enter_scratch response
# pxpack RUN ARGUMENT...: the Linux builder (RUN native) or the Windows one (RUN windows), its output in RUN.log.
pxpack() {
    run=$1
    shift
    if [ "$run" = native ]; then "$native_pxpack" "$@" >"$run.log" 2>&1; else "$wine_run" "$windows_pxpack" "$@" >"$run.log" 2>&1; fi
}
cp "$stub" stub.exe
mkdir -p author/notes
cp -r "$source_dir/samples/sample-package" author/staging
printf 'notes\n' >author/notes/notes.txt
# What an author keeps beside the package, as an editor on Windows saves it.
printf '\357\273\277# The sample plug-ins: pxpack @author/Sample.rsp --stub STUB\r\n' >author/Sample.rsp
printf '%s\r\n' '--out' 'Sample.exe' '--name=Sample Filtres Café' '' '  --version  ' '1.2 "beta"' '--compress=lzma' \
    '--from=staging' '	--exclude' '*.ini' '# a file beside the folder, under a name of its own' \
    'root:notes/notes.txt=Read Me.txt' >>author/Sample.rsp
for run in native windows; do
    rm -f author/Sample.exe typed.exe
    pxpack $run @author/Sample.rsp --stub stub.exe || { cat $run.log; fail "$run: the response file's build"; continue; }
    pxpack $run --stub stub.exe --out typed.exe --name "Sample Filtres Café" --version '1.2 "beta"' --compress=lzma \
        --from author/staging --exclude '*.ini' "root:author/notes/notes.txt=Read Me.txt" ||
        { cat $run.log; fail "$run: the typed build"; continue; }
    cmp -s author/Sample.exe typed.exe || fail "$run: the response file's build differs from the typed one"
    cp author/Sample.exe $run.exe
done
cmp -s native.exe windows.exe || fail "the two builders built different files from one response file"

# --extract's setup file and folder start from the response file's folder too.
printf '%s\n' --extract Sample.exe unpacked >author/Extract.rsp
pxpack native @author/Extract.rsp || { cat native.log; fail "extracting through a response file"; }
for file in NightTint.8bf readme.txt; do
    cmp -s "author/unpacked/$file" "author/staging/$file" || fail "$file was not extracted into author/unpacked"
done
cmp -s "author/unpacked/Read Me.txt" author/notes/notes.txt || fail "Read Me.txt was not extracted into author/unpacked"

# Refusals: exit status 2, the file (and line) named, no setup file written.
printf '%s\n' --name=N '@author/Sample.rsp' >nested.rsp
printf '%s\n' --out=Bad.exe --name=N --version=1 '@self.rsp' >self.rsp
printf '%s\n' '--out Bad.exe' >one-line.rsp
printf '%s\n' --out=Bad.exe --name=N --version=1 --nmae=X >misspelt.rsp
printf -- '--name=Caf\351\n' >latin1.rsp
printf '\377\376-\000-\000' >utf16.rsp
while IFS='|' read -r runs argument said; do
    for run in $runs; do
        status=0
        pxpack $run "$argument" --stub stub.exe || status=$?
        [ $status = 2 ] || fail "$run $argument: exit status $status"
        grep -qF -- "$said" $run.log || fail "$run $argument: did not say: $said ($(head -n 1 $run.log))"
        [ ! -e Bad.exe ] || fail "$run $argument: wrote a setup file"
    done
done <<'EOF'
native windows|@missing.rsp|pxpack: cannot read response file 'missing.rsp': 
native windows|@misspelt.rsp|pxpack: misspelt.rsp:4: unknown option '--nmae=X'
native|@nested.rsp|pxpack: nested.rsp:2: a response file names no response file, itself or another ('@author/Sample.rsp')
native|@self.rsp|pxpack: self.rsp:4: a response file names no response file, itself or another ('@self.rsp')
native|@author|pxpack: cannot read response file 'author': it is a folder
native|@one-line.rsp|pxpack: one-line.rsp:1: unknown option '--out Bad.exe': an option and its value are two arguments
native|@latin1.rsp|pxpack: latin1.rsp:1: the line is not UTF-8 text
native|@utf16.rsp|pxpack: response file 'utf16.rsp' is UTF-16 text: save it as UTF-8
native|@|pxpack: '@' names no response file
EOF

[ $failures = 0 ] || exit 1
echo "a response file builds what the same arguments build; its mistakes are named by file and line"
