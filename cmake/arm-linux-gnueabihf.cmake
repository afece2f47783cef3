# Cross-compiles for 32-bit ARM Linux, hard-float (armhf), with Debian's GCC
# (Debian: g++-arm-linux-gnueabihf). The tests run the program under qemu-arm
# (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(triple arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)

# qemu-user finds the target's dynamic loader and libc in the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${triple}
    CACHE STRING "Runs the target's programs on this machine")
