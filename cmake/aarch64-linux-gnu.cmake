# Cross-compiles for 64-bit ARM Linux with Debian's GCC cross compiler
# (Debian: g++-aarch64-linux-gnu). The tests run the program under qemu-aarch64
# (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

# qemu-user finds the target's dynamic loader and libc in the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${triple}
    CACHE STRING "Runs the target's programs on this machine")
