# Cross-compiles for 32-bit x86 Windows with the MinGW-w64 GCC toolchain
# (Debian: g++-mingw-w64-i686-win32). The result runs on the system
# msvcrt.dll; the tests run it under Wine (Debian: wine, wine32:i386).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_CROSSCOMPILING_EMULATOR wine
    CACHE STRING "Runs the target's programs on this machine")
