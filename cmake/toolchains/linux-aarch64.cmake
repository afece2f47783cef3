# SPDX-License-Identifier: MIT
# 64-bit ARM Linux (arm64).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
set(musl aarch64-linux-musl)
set(qemu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
