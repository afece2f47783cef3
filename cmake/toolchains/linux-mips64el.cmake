# SPDX-License-Identifier: MIT
# 64-bit MIPS Linux, little-endian (mips64el).
set(CMAKE_SYSTEM_PROCESSOR mips64el)
set(triple mips64el-linux-gnuabi64)
set(musl mips64el-linux-musl)
set(qemu mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
