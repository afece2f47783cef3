# Cross-compiles for big-endian 64-bit IBM Z Linux with Debian's GCC
# (Debian: g++-s390x-linux-gnu). The tests run the program under qemu-s390x
# (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(triple s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

# qemu-user finds the target's dynamic loader and libc in the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/${triple}
    CACHE STRING "Runs the target's programs on this machine")
