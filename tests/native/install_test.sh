#!/bin/sh
# cmake --install of the Linux builder: with the 32-bit installer built, it installs pxpack, the installer beside it and
# the man page pxpack.1, which man finds there, and pxpack finds the installer it was installed with; a pxpack without an installer says where it looked; a tree configured without the 32-bit installer fails to install, saying how
# to build it, and installs nothing.
#   usage: install_test.sh SOURCE_DIR NATIVE_BUILD_DIR
set -eu
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR NATIVE_BUILD_DIR" >&2; exit 2; }
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
[ -x "$build_dir/tools/pxpack" ] || { echo "FAILED: no native pxpack in $build_dir (scripts/test.sh builds it)" >&2; exit 1; }
[ -f "$source_dir/build/win32/setup.exe" ] || { echo "FAILED: no 32-bit installer (scripts/test.sh builds it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pexolan-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# The tree here is the one scripts/test.sh built; the man page is made with pxpack.
cmake --install "$build_dir" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
for f in bin/pxpack share/pexolan/setup.exe share/man/man1/pxpack.1; do
    [ -f "$work/prefix/$f" ] || fail "cmake --install left out $f"
done
cmp -s "$source_dir/build/win32/setup.exe" "$work/prefix/share/pexolan/setup.exe" || fail "the installer is not the 32-bit one"
"$work/prefix/bin/pxpack" --tool-version >"$work/version.txt"
grep -qF "installer without --stub: $work/prefix/bin/../share/pexolan/setup.exe (32-bit;" "$work/version.txt" ||
    fail "--tool-version: $(cat "$work/version.txt")"

# A pxpack far from any installer says where it looked and how to build one.
mkdir -p "$work/lone/bin"
cp "$build_dir/tools/pxpack" "$work/lone/bin/"
printf 'x' >"$work/a.txt"
status=0
"$work/lone/bin/pxpack" --out "$work/o.exe" --name N --version 1 "root:$work/a.txt" >"$work/lone.txt" 2>&1 || status=$?
[ $status = 2 ] || fail "a lone pxpack: exit status $status"
for said in "no installer was found where pxpack is installed or built: looked for '$work/lone/bin/../share/pexolan/setup.exe', '$work/lone/bin/../setup.exe', '$work/lone/bin/../../win32/setup.exe'" \
    "build it with 'cmake --preset win32 && cmake --build --preset win32', or name one with --stub"; do
    grep -qF -- "$said" "$work/lone.txt" || fail "a lone pxpack did not say: $said"
done

# The page installed is the one written for pxpack (man_page_test.sh keeps it true to --help), and man finds it there.
cmp -s "$source_dir/docs/pxpack.1" "$work/prefix/share/man/man1/pxpack.1" || fail "the man page installed is not docs/pxpack.1"
LC_ALL=C MANPATH="$work/prefix/share/man" man pxpack 2>/dev/null | col -b >"$work/man.txt"
grep -qx 'OPTIONS' "$work/man.txt" || fail "man pxpack does not show the installed page"

# A tree without the 32-bit installer: configured afresh (no build is needed to see the refusal).
cmake -S "$source_dir" -B "$work/native-only" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DPX_INSTALLER_STUB="$work/no-such/setup.exe" >/dev/null 2>&1 || fail "configuring a native-only tree"
status=0
cmake --install "$work/native-only" --prefix "$work/prefix2" >"$work/install2.log" 2>&1 || status=$?
[ $status != 0 ] || fail "cmake --install of a tree without the 32-bit installer succeeded"
# CMake wraps the message's lines.
tr -s ' \n' '  ' <"$work/install2.log" >"$work/said.txt"
grep -qF "The 32-bit installer $work/no-such/setup.exe is missing" "$work/said.txt" || fail "no word of the installer"
grep -qF "cmake --preset win32 && cmake --build --preset win32" "$work/said.txt" || fail "no word of how to build it"
[ ! -e "$work/prefix2" ] || fail "a tree without the installer installed $(find "$work/prefix2" -type f)"

[ $failures = 0 ] || { cat "$work/install2.log" >&2; exit 1; }
echo "installed with its installer and man page; refused without the installer"
