# Builds for 32-bit x86 Linux on musl, with Debian's GCC (g++-i686-linux-gnu)
# and musl-dev for that architecture (Debian: musl-dev:i386). The tests run
# the program under qemu-i386 (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(compiler i686-linux-gnu-g++)
set(musl i386-linux-musl)
set(loader ld-musl-i386.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)

# A static program needs nothing from a sysroot, and musl's loader for a
# dynamic one is where the musl package puts it on this machine too.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386
    CACHE STRING "Runs the target's programs on this machine")
