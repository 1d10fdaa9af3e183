#!/bin/sh
# Installs what a fresh Debian machine lacks to build and test the installer; does nothing when all is there.
set -e

need=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt_update=1
fi

for p in cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest \
         wine wine64 xvfb xauth imagemagick fonts-wine python3 \
         clang libclang-rt-14-dev; do
    have_pkg "$p" || need="$need $p"
done

if [ -n "$need" ] || [ -n "$apt_update" ]; then
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    [ -z "$need" ] || $SUDO apt-get install -y -qq --no-install-recommends $need
fi
