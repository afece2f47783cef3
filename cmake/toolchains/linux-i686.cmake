# SPDX-License-Identifier: MIT
# 32-bit x86 Linux (i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(triple i686-linux-gnu)
set(musl i386-linux-musl)
set(qemu i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
