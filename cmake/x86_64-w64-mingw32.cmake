# Cross-compiles for 64-bit x86 Windows with the MinGW-w64 GCC toolchain
# (Debian: g++-mingw-w64-x86-64-win32). The result runs on the system
# msvcrt.dll; the tests run it under 64-bit Wine (Debian: wine, wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_CROSSCOMPILING_EMULATOR wine
    CACHE STRING "Runs the target's programs on this machine")
