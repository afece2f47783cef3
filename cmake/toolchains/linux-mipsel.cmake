# SPDX-License-Identifier: MIT
# 32-bit MIPS Linux, little-endian (mipsel).
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(triple mipsel-linux-gnu)
set(musl mipsel-linux-musl)
set(qemu mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
