# SPDX-License-Identifier: MIT
# 64-bit POWER Linux, little-endian (ppc64el).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(triple powerpc64le-linux-gnu)
set(musl powerpc64le-linux-musl)
set(qemu ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
