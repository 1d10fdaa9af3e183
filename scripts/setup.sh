#!/bin/sh
# Installs what a fresh Debian machine lacks to build and test the installer; does nothing when all is there.
set -e

need=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Wine runs the 64-bit builds of the tests: kernels that refuse 32-bit code cannot run the 32-bit loader,
# so the i386 architecture and wine32 are not needed on the host. The shipped 32-bit installer is run instead in a
# Debian chroot of its own, through qemu-user (scripts/test-win32.sh). The benchmarks pack Wine's own Windows DLLs
# (libwine) as stand-ins for plug-ins and compare with xz (xz-utils) and, as a yardstick only, with the setup files
# that NSIS's makensis (nsis) builds of them; their language pack is made of the catalogues that iso-codes installs.
# LZMA entries are encoded and decoded by the LZMA SDK's C sources
# (lzma-dev); the fuzz targets check the decoding against liblzma's (liblzma-dev). gdb holds a builder run at a
# chosen point. The Linux builder brings names to Unicode's composed form with libunistring; man-db (and the groff it
# brings) renders its man page for the test that reads it. CI compiles through ccache, whose cache it keeps outside
# the clone.
PACKAGES="cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest
    wine wine64 libfreetype6 libxrender1 xvfb xauth imagemagick fonts-wine python3 iso-codes
    clang libclang-rt-14-dev locales
    libz-mingw-w64-dev zlib1g-dev osslsigncode openssl
    debootstrap qemu-user-static
    libwine xz-utils gdb libunistring-dev man-db nsis lzma-dev liblzma-dev ccache"
# Given names of the list, only those: CI first installs what the 32-bit run's chroot is made with, and makes the
# chroot while the rest installs.
if [ $# -gt 0 ]; then
    for p in "$@"; do
        case " $(echo $PACKAGES) " in
            *" $p "*) ;;
            *) echo "setup: $p is not one of the packages this project needs" >&2; exit 2 ;;
        esac
    done
    PACKAGES="$*"
fi
for p in $PACKAGES; do
    have_pkg "$p" || need="$need $p"
done

if [ -n "$need" ]; then
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends $need
fi
