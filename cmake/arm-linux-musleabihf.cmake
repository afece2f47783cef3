# Builds for 32-bit ARM Linux, hard-float, on musl, with Debian's GCC (g++-arm-linux-gnueabihf)
# and musl-dev for that architecture (Debian: musl-dev:armhf). The tests run
# the program under qemu-arm (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(compiler arm-linux-gnueabihf-g++)
set(musl arm-linux-musleabihf)
set(loader ld-musl-armhf.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)

# A static program needs nothing from a sysroot, and musl's loader for a
# dynamic one is where the musl package puts it on this machine too.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm
    CACHE STRING "Runs the target's programs on this machine")
