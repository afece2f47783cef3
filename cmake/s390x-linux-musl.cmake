# Builds for IBM Z Linux on musl, with Debian's GCC (g++-s390x-linux-gnu)
# and musl-dev for that architecture (Debian: musl-dev:s390x). The tests run
# the program under qemu-s390x (Debian: qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(compiler s390x-linux-gnu-g++)
set(musl s390x-linux-musl)
set(loader ld-musl-s390x.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)

# A static program needs nothing from a sysroot, and musl's loader for a
# dynamic one is where the musl package puts it on this machine too.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x
    CACHE STRING "Runs the target's programs on this machine")
