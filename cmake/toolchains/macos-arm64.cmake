# SPDX-License-Identifier: MIT
# macOS on arm64 (Apple silicon), with its ad hoc code signature.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(zig_arch aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/macos.cmake)
