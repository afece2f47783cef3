# SPDX-License-Identifier: MIT
#
# musl in place of glibc, for linux.cmake: Debian's GCC for the target,
# with musl's headers and libraries from Debian's musl-dev for it, in the
# folder that `musl` names. A dynamic program is loaded by the loader that
# Debian's musl package installs as /lib/ld-musl-<arch>.so.1, a link to
# that folder's libc.so.
#
# The compiler driver knows only glibc's start files, so the link names
# each one itself, in the order that gcc would use: musl's start file and
# crti.o, gcc's crtbeginS.o, the objects, musl's libc and libgcc as a group
# (32-bit ARM's libgcc calls back into libc), crtendS.o and crtn.o. Nothing
# of libstdc++ is used or linked. A static build starts from rcrt1.o, which
# relocates the static-pie itself; a dynamic one from Scrt1.o, loaded by
# musl's loader.
set(musl_lib /usr/lib/${musl})
# What a program linked with it must carry: musl's notice, as Debian's musl
# package has it.
set(TOLVA_HELLO_MUSL_NOTICE /usr/share/doc/musl/copyright CACHE FILEPATH
    "musl's copyright and licence, which a program linked with it carries")

foreach(file include crtbeginS.o crtendS.o)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
        OUTPUT_VARIABLE gcc_${file} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
    OUTPUT_VARIABLE gcc_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)

set(CMAKE_CXX_FLAGS_INIT
    "-nostdinc -nostdinc++ -isystem /usr/include/${musl} -isystem ${gcc_include}")

# The checks that CMake compiles while configuring link the same way.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVA_HELLO_STATIC)
if(TOLVA_HELLO_STATIC)
    # GCC 12's driver makes -static-pie a static link only on some targets;
    # for 32-bit ARM it still asks for glibc's loader. The linker is told
    # itself.
    set(musl_start "-Wl,-static,-pie,--no-dynamic-linker,-z,text ${musl_lib}/rcrt1.o")
else()
    file(REAL_PATH ${musl_lib}/libc.so libc)
    file(GLOB loaders /lib/ld-musl-*.so.1)
    set(loader "")
    foreach(candidate IN LISTS loaders)
        file(REAL_PATH ${candidate} target)
        if(target STREQUAL libc)
            set(loader ${candidate})
        endif()
    endforeach()
    if(NOT loader)
        message(FATAL_ERROR "No /lib/ld-musl-*.so.1 leads to ${libc}: is "
            "Debian's musl installed for ${CMAKE_SYSTEM_PROCESSOR}?")
    endif()
    set(musl_start "-Wl,-dynamic-linker,${loader} ${musl_lib}/Scrt1.o")
endif()
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -nostdlib -nostartfiles ${musl_start} ${musl_lib}/crti.o ${gcc_crtbeginS.o} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -L${musl_lib} -Wl,--start-group -lc ${gcc_libgcc} -Wl,--end-group ${gcc_crtendS.o} ${musl_lib}/crtn.o")
