# SPDX-License-Identifier: MIT
#
# Run by cpack once it has staged a package's files, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): every folder of the package 755, whatever the
# builder's umask. install() gives the files their modes, but CPack makes
# the staging folders itself, with the umask's modes, and packs each folder
# as the file system has it; under umask 077 a .deb would hold a ./usr/
# that only root may enter.
cmake_minimum_required(VERSION 3.19)

if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
    message(FATAL_ERROR "package-modes: no staging folder '${CPACK_TEMPORARY_DIRECTORY}'")
endif()
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
