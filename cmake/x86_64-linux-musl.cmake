# Builds for 64-bit x86 Linux on musl, with this machine's g++ and Debian's
# musl-dev. This is no cross build: the programs run here as they are, a
# dynamic one through musl's loader, which the musl package puts in /lib.
set(compiler g++)
set(musl x86_64-linux-musl)
set(loader ld-musl-x86_64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
