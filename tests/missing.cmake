# SPDX-License-Identifier: MIT
#
# The one test of a build whose suite cannot run here: it names what is
# missing and skips, or fails where CI is set.
#
#   cmake -DWHAT=TOOL -DPACKAGE=DEBIAN-PACKAGE -P tests/missing.cmake
if(NOT "$ENV{CI}" STREQUAL "")
    message(FATAL_ERROR "suite: ${WHAT} is not here (Debian: ${PACKAGE}), and CI needs it")
endif()
message("suite: skipped: ${WHAT} is not here (Debian: ${PACKAGE})")
