# Builds for 64-bit ARM Linux on musl, with Debian's GCC (g++-aarch64-linux-gnu)
# and musl-dev for that architecture (Debian: musl-dev:arm64). The tests run
# the program under qemu-aarch64 (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(compiler aarch64-linux-gnu-g++)
set(musl aarch64-linux-musl)
set(loader ld-musl-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)

# A static program needs nothing from a sysroot, and musl's loader for a
# dynamic one is where the musl package puts it on this machine too.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64
    CACHE STRING "Runs the target's programs on this machine")
