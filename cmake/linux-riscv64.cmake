# SPDX-License-Identifier: MIT
# 64-bit RISC-V Linux (riscv64); Debian has no musl for it.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(triple riscv64-linux-gnu)
set(musl "")
set(qemu riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
