# SPDX-License-Identifier: MIT
#
# WebAssembly for WASI (preview 1), with clang++, wasm-ld (Debian: lld),
# the compiler's wasm32 runtime (its Debian package in the wasi preset) and
# wasi-libc.
# Nothing of a C++ library is used, so none is linked; the program formats
# no floating point, so wasi-libc's integer-only printf takes the place of
# its full one. The tests run the module under Node's node:wasi.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
set(CMAKE_STRIP llvm-strip CACHE FILEPATH "Strips the module")
set(CMAKE_EXE_LINKER_FLAGS_INIT -nostdlib++)
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT -lc-printscan-no-floating-point)
set(TOLVA_HELLO_WASI ON)

set(CMAKE_CROSSCOMPILING_EMULATOR
    node --no-warnings ${CMAKE_CURRENT_LIST_DIR}/../../wasi/run.mjs
    CACHE STRING "Runs the target's programs on this machine")
