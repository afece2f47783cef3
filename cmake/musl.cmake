# What every musl toolchain file here shares: Debian's GCC for the target,
# with musl's headers and libraries from Debian's musl-dev in place of
# glibc's. The including file names the compiler, musl's multiarch folder
# and its loader.
#
# The compiler driver knows only glibc's start files, so the link names
# each one itself, in the order that gcc would use: musl's start file and
# crti.o, gcc's crtbeginS.o, the objects, musl's libc and libgcc as a group
# (32-bit ARM's libgcc calls back into libc), crtendS.o and crtn.o. Nothing
# of libstdc++ is used or linked. A static build starts from rcrt1.o, which
# relocates the static-pie itself; a dynamic one from Scrt1.o, loaded by
# musl's loader.
set(CMAKE_CXX_COMPILER ${compiler})
set(musl_lib /usr/lib/${musl})

foreach(file include crtbeginS.o crtendS.o)
    execute_process(COMMAND ${compiler} -print-file-name=${file}
        OUTPUT_VARIABLE gcc_${file} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
execute_process(COMMAND ${compiler} -print-libgcc-file-name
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
    set(musl_start "-Wl,-dynamic-linker,/lib/${loader} ${musl_lib}/Scrt1.o")
endif()
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> -nostdlib -nostartfiles ${musl_start} ${musl_lib}/crti.o ${gcc_crtbeginS.o} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -L${musl_lib} -Wl,--start-group -lc ${gcc_libgcc} -Wl,--end-group ${gcc_crtendS.o} ${musl_lib}/crtn.o")
