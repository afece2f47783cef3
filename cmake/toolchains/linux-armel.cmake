# SPDX-License-Identifier: MIT
# 32-bit ARM Linux, ARMv5 and later without hardware floating point (armel).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(triple arm-linux-gnueabi)
set(musl arm-linux-musleabi)
set(qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
