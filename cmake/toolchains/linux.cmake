# SPDX-License-Identifier: MIT
#
# What every Linux toolchain file here shares. The including file names the
# processor as CMake does (CMAKE_SYSTEM_PROCESSOR), Debian's GNU triple for
# it, the folder of Debian's musl-dev for it (empty where Debian has none)
# and the qemu-user program that runs it. TOLVA_HELLO_LIBC picks the C
# library: glibc, the default, with Debian's GCC for the triple and the
# target's files under /usr/<triple>; or musl, with the same GCC. Where the
# including file sets musl_or_glibc, a musl build on a machine without that
# musl is made on glibc, and says so.
#
# Where the processor is this machine's own, the build is native and runs
# as it is; anywhere else it is a cross build, run under qemu-user, which
# finds a glibc program's loader and libraries in /usr/<triple> (a static
# program needs none, and musl's loader is where musl puts it here too).
set(CMAKE_CXX_COMPILER ${triple}-g++)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVA_HELLO_LIBC)

if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qemu} -L /usr/${triple}
        CACHE STRING "Runs the target's programs on this machine")
    set(CMAKE_FIND_ROOT_PATH /usr/${triple})
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()

if(TOLVA_HELLO_LIBC STREQUAL "musl" AND musl AND musl_or_glibc AND
        NOT EXISTS /usr/lib/${musl}/libc.a)
    message(STATUS "There is no musl for ${CMAKE_SYSTEM_PROCESSOR} here "
        "(/usr/lib/${musl}): the build is on glibc")
    set(TOLVA_HELLO_LIBC glibc)
endif()
if(TOLVA_HELLO_LIBC STREQUAL "musl")
    if(NOT musl)
        message(FATAL_ERROR "There is no musl for ${CMAKE_SYSTEM_PROCESSOR} "
            "here: build it on glibc (TOLVA_HELLO_LIBC=glibc).")
    endif()
    include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
elseif(TOLVA_HELLO_LIBC AND NOT TOLVA_HELLO_LIBC STREQUAL "glibc")
    message(FATAL_ERROR "TOLVA_HELLO_LIBC is glibc or musl, not '${TOLVA_HELLO_LIBC}'")
endif()
