# SPDX-License-Identifier: MIT
# 32-bit x86 Windows, on the system msvcrt.dll.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
