#!/bin/sh
# The Linux builder's refusals of what only a POSIX system offers: symbolic links, named pipes, links met while
# extracting, names that differ only where Windows does not tell them apart. One line per case: each must end by itself with its exit code and its one-line message, and leave
# every file and folder of the work tree as it was (names, kinds, link targets and bytes).
#   usage: pxpack_refusals_test.sh PXPACK STUB_EXE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 PXPACK STUB_EXE" >&2; exit 2; }
pxpack=$(realpath "$1")
stub_source=$(realpath "$2")
[ -x "$pxpack" ] || { echo "FAILED: no native pxpack at $pxpack (scripts/test.sh builds it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-refusals.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# The tree as it stands: every path with its kind, link target and checksum.
snapshot() {
    find . -path ./run -prune -o -printf '%p %y %l\n' | sort
    find . -path ./run -prune -o -type f -print0 | sort -z | xargs -0 -r sha1sum
}

cp "$stub_source" stub.exe
mkdir -p staging/Plugins outside ok/Help
echo "read me" >staging/readme.txt
echo "plug-in" >staging/Plugins/Tools.dll
echo "help" >ok/Help/a.htm
echo "private key" >outside/id_rsa
echo "secret" >outside/secret.txt
mkfifo pipe
"$pxpack" --stub stub.exe --out good.exe --name Good --version 1 --from ok >/dev/null
mkdir linked-file linked-folder
cp -r staging/. linked-file/ && ln -s ../outside/secret.txt linked-file/secret.txt
cp -r staging/. linked-folder/ && rm -r linked-folder/Plugins && ln -s ../outside linked-folder/Plugins
# Names that a Linux folder holds apart and Windows does not: a file beside the Plugins folder whose name is that
# folder's in other letters, and a plug-in whose name is shaped like another one's short name.
mkdir category-file short-name
cp -r staging/. category-file/ && echo "not a folder" >category-file/plugins
cp -r staging/. short-name/ && mv short-name/Plugins/Tools.dll short-name/Plugins/LongPluginName.dll &&
    echo "over it" >short-name/Plugins/LONGPL~1.DLL

# exit code | message | arguments
cases='
1|is a symbolic link|--stub stub.exe --out run/out.exe --name N --version 1 --from linked-file
1|is a symbolic link|--stub stub.exe --out run/out.exe --name N --version 1 --from linked-folder
1|stub '\''pipe'\'': it is not a regular file|--stub pipe --out run/out.exe --name N --version 1 root:staging/readme.txt
1|file '\''pipe'\'' of '\''root:pipe'\'': it is not a regular file|--stub stub.exe --out run/out.exe --name N --version 1 root:pipe
1|it is not a regular file|--stub stub.exe --out pipe --name N --version 1 root:staging/readme.txt
1|'\''pipe'\'': it is not a regular file|--list pipe
1|it is not a regular file|--check pipe
1|'\''pipe'\'': it is not a regular file|--extract pipe run/unpacked
1|it is the stub|--stub stub.exe --out ./stub.exe --name N --version 1 root:staging/readme.txt
1|lies inside the folder|--stub stub.exe --out staging/Plugins/../Setup.exe --name N --version 1 --from staging
1|'\''category-file/plugins'\'': its name is a category folder|--stub stub.exe --out run/out.exe --name N --version 1 --from category-file
1|'\''short-name/Plugins/LONGPL~1.DLL'\'': its name has a part shaped like a short name|--stub stub.exe --out run/out.exe --name N --version 1 --from short-name
1|has a part shaped like a short name|--stub stub.exe --out run/out.exe --name N --version 1 root:staging/readme.txt=READ~1.TXT
1|--name is empty|--stub stub.exe --out run/out.exe --name "" --version 1 root:staging/readme.txt
'
mkdir run
before=$(snapshot)
echo "$cases" | while IFS='|' read -r code said arguments; do
    [ -n "$code" ] || continue
    eval "set -- $arguments"
    status=0
    timeout 20 "$pxpack" "$@" >run/said 2>&1 || status=$?
    if [ "$status" != "$code" ] || [ "$(wc -l <run/said)" != 1 ] || ! grep -qF -- "$said" run/said; then
        echo "FAILED: pxpack $arguments: exit $status, said: $(cat run/said)" >&2
        echo x >>run/failed
    fi
    if [ "$(snapshot)" != "$before" ] || [ -n "$(ls -A run | grep -v -e said -e failed)" ]; then
        echo "FAILED: pxpack $arguments changed the tree" >&2
        echo x >>run/failed
        ls -lAR run >&2
    fi
    echo "ok: pxpack $arguments"
done
[ ! -f run/failed ] || exit 1

# --extract gives the folder back, and the temporary file it writes through is never a link's target.
"$pxpack" --extract good.exe unpacked >run/said 2>&1 || { cat run/said >&2; exit 1; }
cmp -s unpacked/Help/a.htm ok/Help/a.htm || { echo "FAILED: --extract did not give the file back" >&2; exit 1; }
mkdir unpacked-again && ln -s ../outside/secret.txt unpacked-again/.pxpack-extract
status=0
"$pxpack" --extract good.exe unpacked-again >run/said 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "not empty" run/said || { echo "FAILED: $(cat run/said)" >&2; exit 1; }
[ "$(cat outside/secret.txt)" = "secret" ] || { echo "FAILED: --extract wrote through a link" >&2; exit 1; }
echo "all refusals passed"
