#!/bin/sh
# scripts/try-setup.sh as CI runs it: a setup file made on the fly is installed with Install pressed, and the script
# prints the verdict, the installer's exit code and the installed tree, and saves a picture; a setup file the installer
# refuses gives its message and exit status 1, and a verdict of several lines is printed on one, as the documentation
# quotes it. With --args the installer gets exactly the arguments given: /S with a destination holding blanks installs
# there and the log is printed; a quoted destination is refused with its exit code.
#   usage: try_setup_test.sh SOURCE_DIR PXPACK STUB_EXE DRIVER_EXE
set -eu
[ $# -eq 4 ] || { echo "usage: $0 SOURCE_DIR PXPACK STUB_EXE DRIVER_EXE" >&2; exit 2; }
source_dir=$(realpath "$1")
. "$(dirname "$0")/script_test.sh"
pxpack=$(native_builder "$2")
enter_scratch try

mkdir -p staging/Plugins staging/Help
printf 'read me\n' >staging/readme.txt
printf 'plug-in bytes' >staging/Plugins/Glow.dll
printf '<p>help</p>' >staging/Help/Glow.htm
"$pxpack" --stub "$3" --out Good-Setup.exe --name "Try Me" --version 1.0 --from staging >/dev/null 2>&1
status=0
CI=1 PX_TRY_DRIVER=$4 sh "$source_dir/scripts/try-setup.sh" Good-Setup.exe >said.txt 2>&1 || status=$?
[ $status = 0 ] || fail "a good setup file: exit status $status"
for line in 'verdict: Installation successfull!' 'installer exit code: 0' '13  ./Plugins/Glow.dll' \
    '11  ./Help/Glow.htm' '8  ./readme.txt' 'proposed destination: Z:\'; do
    grep -qF -- "$line" said.txt || fail "a good setup file: no line with '$line'"
done
[ -s Good-Setup-try.png ] || fail "a good setup file: no picture saved"

# Another format version in the trailer's last bytes: refused before the dialog, nothing installed.
cp Good-Setup.exe Other-Setup.exe
printf '2.0' | dd of=Other-Setup.exe bs=1 seek=$(($(wc -c <Other-Setup.exe) - 3)) conv=notrunc 2>/dev/null
status=0
CI=1 PX_TRY_DRIVER=$4 sh "$source_dir/scripts/try-setup.sh" Other-Setup.exe >said.txt 2>&1 || status=$?
[ $status = 1 ] || fail "another format version: exit status $status"
grep -qF 'verdict: Wrong EXE version!' said.txt || fail "another format version: no verdict"
grep -qF 'installer exit code: 0' said.txt || fail "another format version: no exit code"
grep -q 'Glow' said.txt && fail "another format version: a file was installed"

# A code page that is no ANSI one is refused before Wine starts, with the code pages of the installer's table.
status=0
sh "$source_dir/scripts/try-setup.sh" Good-Setup.exe --codepage 65001 >said.txt 2>&1 || status=$?
[ $status = 2 ] || fail "code page 65001: exit status $status"
grep -qF 'takes a Windows ANSI code page: 874 Thai, 932 Japanese,' said.txt || fail "code page 65001: no list"
grep -qF '1257 Baltic, 1258 Vietnamese' said.txt || fail "code page 65001: the list is cut"
# A changed byte in an entry: the dialog shows, and the verdict's two lines come as one, a single space between them.
cp Good-Setup.exe Damaged-Setup.exe
at=$(grep -obaF 'plug-in bytes' Damaged-Setup.exe | head -n 1 | cut -d: -f1)
printf 'X' | dd of=Damaged-Setup.exe bs=1 seek="$at" conv=notrunc 2>/dev/null
status=0
CI=1 PX_TRY_DRIVER=$4 sh "$source_dir/scripts/try-setup.sh" Damaged-Setup.exe >said.txt 2>&1 || status=$?
[ $status = 1 ] || fail "a damaged entry: exit status $status"
grep -qxF "verdict: Can't install all files! This setup file is damaged or incomplete. Please obtain the setup file again!" \
    said.txt || fail "a damaged entry: the verdict is not on one line with single spaces"

# /S with a destination and a log name as an administrator gives them (the destination holds a blank, unquoted).
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
mkdir "Program Files"
destination="$(winpath "$work/Program Files")\\Pexolan"
status=0
CI=1 PX_TRY_DRIVER=$4 sh "$source_dir/scripts/try-setup.sh" Good-Setup.exe \
    --args "/S /LOG=$(winpath "$work/silent.log") /D=$destination" >said.txt 2>&1 || status=$?
[ $status = 0 ] || fail "/S: exit status $status"
for line in 'installer exit code: 0' 'Installed: '"$destination"'\Plugins\Glow.dll' 'Exit code: 0'; do
    grep -qF -- "$line" said.txt || fail "/S: no line with '$line'"
done
[ -f "Program Files/Pexolan/Plugins/Glow.dll" ] || fail "/S: nothing installed in the destination given"
# Quotes of its own make the destination one that no folder has: refused with exit code 3, and said so in the log.
status=0
CI=1 PX_TRY_DRIVER=$4 sh "$source_dir/scripts/try-setup.sh" Good-Setup.exe \
    --args "/S /LOG=quoted.log /D=\"$destination\"" >said.txt 2>&1 || status=$?
[ $status = 1 ] || fail "/S with a quoted destination: exit status $status"
for line in 'installer exit code: 3' 'Destination refused: ' 'Exit code: 3'; do
    grep -qF -- "$line" said.txt || fail "/S with a quoted destination: no line with '$line'"
done

[ $failures = 0 ] || { cat said.txt >&2; exit 1; }
echo "try-setup.sh: verdicts, exit codes and trees as expected"
