# SPDX-License-Identifier: MIT
# 64-bit x86 Linux (amd64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-linux-gnu)
set(musl x86_64-linux-musl)
set(qemu x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
