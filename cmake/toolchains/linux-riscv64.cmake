# SPDX-License-Identifier: MIT
# 64-bit RISC-V Linux (riscv64). Debian 12 has no musl for it: where there
# is none, a musl build is made on glibc instead.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(triple riscv64-linux-gnu)
set(musl riscv64-linux-musl)
set(musl_or_glibc YES)
set(qemu riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
