# SPDX-License-Identifier: MIT
#
# What the toolchain files for Zig share: `zig c++` (its clang, with the
# headers and libraries of the macOS SDK and of MinGW-w64 that Zig
# carries) for the target that the including file names (zig_target),
# taken from the npm registry as CMakePresets.json pins it and checked at
# every configure (npm-toolchain.cmake). LLVM's tools, Debian's, strip the
# program and read it.
#
# Zig compiles its own runtime (and MinGW-w64's) once, into a cache beside
# the toolchain, not in HOME. CMake calls the compiler through a script
# beside it too, which gives zig that cache and the target. Nothing of a
# C++ library is used, so none is linked.
#
# Nothing built here runs here: the suites read the programs.
include(${CMAKE_CURRENT_LIST_DIR}/npm-toolchain.cmake)
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(in_try_compile)
    npm_toolchain_folder(zig zig_dir)
else()
    npm_toolchain(zig zig_dir)
endif()

set(zig_cache "${npm_toolchains}/zig-cache")
set(zig_cxx "${npm_toolchains}/zig-c++-${zig_target}")
set(zig_run "'${zig_dir}/zig' c++ -target ${zig_target} \"$@\"")
# CMake asks the linker with -Wl,-v what it links by itself: Apple's
# always, and for Windows from 3.31 (Debian 13's) on; zig's takes no -v,
# and links nothing but what zig names.
set(no_verbose_link [=[
for arg do
    shift
    [ "$arg" = -Wl,-v ] || set -- "$@" "$arg"
done
]=])
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    # zig's lld-link writes the time of the link into the PE header, and
    # takes no option against it: after a link, the script sets the
    # header's TimeDateStamp to 0, as GNU ld's --no-insert-timestamp
    # leaves it.
    set(run [=[
@no_verbose_link@out='' prev='' link=yes
for arg in "$@"; do
    case $arg in -c | -E | -S | -M | -MM) link=no ;; esac
    [ "$prev" = -o ] && out=$arg
    prev=$arg
done
@zig_run@ || exit
[ "$link" = yes ] && [ -f "$out" ] || exit 0
at=$(od -An -tu1 -j60 -N4 "$out" | awk '{ print $1 + 256 * $2 + 65536 * $3 + 16777216 * $4 }')
[ "$(od -An -c -j"$at" -N2 "$out" | tr -d ' ')" = PE ] || exit 0
why=$(printf '\0\0\0\0' | dd of="$out" bs=1 seek=$((at + 8)) count=4 conv=notrunc 2>&1) ||
    { printf 'cannot clear the time stamp of %s: %s\n' "$out" "$why" >&2; exit 1; }
]=])
    string(CONFIGURE "${run}" run @ONLY)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
    set(run "${no_verbose_link}exec ${zig_run}")
else()
    set(run "exec ${zig_run}")
endif()
set(script "#!/bin/sh
# zig c++ for ${zig_target}, with its cache beside it: written by
# cmake/toolchains/zig.cmake.
ZIG_GLOBAL_CACHE_DIR='${zig_cache}'
ZIG_LOCAL_CACHE_DIR='${zig_cache}'
export ZIG_GLOBAL_CACHE_DIR ZIG_LOCAL_CACHE_DIR
${run}
")
set(written "")
if(EXISTS "${zig_cxx}")
    file(READ "${zig_cxx}" written)
endif()
if(NOT written STREQUAL script)
    # Whole or not at all: configures at once may read it.
    string(RANDOM LENGTH 8 tag)
    file(WRITE "${zig_cxx}.${tag}" "${script}")
    file(CHMOD "${zig_cxx}.${tag}" PERMISSIONS OWNER_READ OWNER_WRITE
        OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    file(RENAME "${zig_cxx}.${tag}" "${zig_cxx}")
endif()
set(CMAKE_CXX_COMPILER "${zig_cxx}")
set(CMAKE_EXE_LINKER_FLAGS_INIT -nostdlib++)
# Without -O, zig c++ adds sanitizers of its own, whose function check
# needs the C++ library's type information; the build asks for those it
# wants (TOLVA_HELLO_SANITIZE).
set(CMAKE_CXX_FLAGS_INIT -fno-sanitize=all)
# zig links debug information, even of objects compiled without it: a
# PDB on Windows, and on macOS a list of the objects by their full paths
# and times. An optimised build links none, as GCC's has none without -g.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT -s)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_OSX_DEPLOYMENT_TARGET)

find_program(CMAKE_STRIP NAMES llvm-strip DOC "Strips the program")
find_program(CMAKE_OBJDUMP NAMES llvm-objdump DOC "Reads the program")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
