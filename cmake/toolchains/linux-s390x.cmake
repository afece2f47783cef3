# SPDX-License-Identifier: MIT
# IBM Z Linux, big-endian (s390x).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(triple s390x-linux-gnu)
set(musl s390x-linux-musl)
set(qemu s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
