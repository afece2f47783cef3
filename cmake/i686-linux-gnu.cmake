# Cross-compiles for 32-bit x86 Linux with Debian's GCC cross compiler
# (Debian: g++-i686-linux-gnu). The tests run the program under qemu-i386
# (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

# qemu-user finds the target's dynamic loader and libc in the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/${triple}
    CACHE STRING "Runs the target's programs on this machine")
