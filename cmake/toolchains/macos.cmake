# SPDX-License-Identifier: MIT
#
# What the macOS toolchain files share: a Mach-O program for the processor
# that the including file names (CMAKE_SYSTEM_PROCESSOR, as macOS's
# `uname -m` names it, and zig_arch, as Zig does), for macOS 11 and later,
# the first to run on arm64, with zig c++ (zig.cmake). It links only
# libSystem, as every macOS program does.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_OSX_DEPLOYMENT_TARGET 11.0 CACHE STRING "The oldest macOS that runs the program")
set(zig_target ${zig_arch}-macos.${CMAKE_OSX_DEPLOYMENT_TARGET})
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
