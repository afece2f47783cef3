# SPDX-License-Identifier: MIT
# 32-bit ARM Linux, ARMv7 with hardware floating point (armhf).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(triple arm-linux-gnueabihf)
set(musl arm-linux-musleabihf)
set(qemu arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
