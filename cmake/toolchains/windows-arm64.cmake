# SPDX-License-Identifier: MIT
# 64-bit ARM Windows, on the system msvcrt.dll, with zig c++ (zig.cmake):
# Debian has no MinGW-w64 for it. LLVM's windres, Debian's, compiles the
# resources for it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(zig_target aarch64-windows-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)

# llvm-rc is windres when called by that name, as LLVM's own folder has it.
find_program(LLVM_RC llvm-rc)
if(LLVM_RC)
    file(REAL_PATH "${LLVM_RC}" llvm_rc)
    get_filename_component(llvm_bin "${llvm_rc}" DIRECTORY)
    find_program(CMAKE_RC_COMPILER llvm-windres PATHS "${llvm_bin}" NO_DEFAULT_PATH
        DOC "Compiles the program's resources")
endif()
# It reads the Windows headers that zig carries, MinGW-w64's.
set(CMAKE_RC_FLAGS_INIT
    "--target=aarch64-w64-mingw32 -I ${zig_dir}/lib/libc/include/any-windows-any")
