# Cross toolchain: 32-bit Windows executables from Linux with MinGW-w64 (posix thread model, for GoogleTest).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
