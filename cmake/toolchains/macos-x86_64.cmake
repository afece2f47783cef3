# SPDX-License-Identifier: MIT
# macOS on 64-bit x86 (Intel).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(zig_arch x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/macos.cmake)
