# SPDX-License-Identifier: MIT
#
# Run by cpack after it has made its packages (CPACK_POST_BUILD_SCRIPTS):
# gives each .deb the Installed-Size that dpkg-gencontrol would, from the
# package's own listing. CPack adds up what the file system reports of the
# staged files, folders included, whose size differs from one file system
# to the next (4096 bytes on ext4, a few dozen on tmpfs), so the same files
# would give different packages in different build folders. Here each file
# counts its size in KiB, rounded up, and every other entry 1 KiB. Only the
# control member changes; it keeps its members' order, times and owners.
# CPack runs it from CMake 3.19 on; its probe, below, runs on 3.18 too.
cmake_minimum_required(VERSION 3.18)

#
# It needs GNU tar (its --owner, --mode and --mtime of a file) and an ar
# that writes deterministic archives (GNU's or LLVM's, `ar rcD`): PATH's
# first, then where a system keeps them, since PATH may put others first
# (BusyBox's, a BSD's). Run with -DTOLVA_HELLO_PROBE=ON, it only says
# whether it has them, as the tests that make a .deb ask before they do.

# tool_of(VAR WHAT PATTERN NAME...): the first NAME, on PATH or a full
# path, whose --version matches PATTERN.
function(tool_of var what pattern)
    foreach(candidate IN LISTS ARGN)
        unset(found)
        unset(found CACHE)
        if(IS_ABSOLUTE "${candidate}")
            if(EXISTS "${candidate}")
                set(found "${candidate}")
            endif()
        else()
            find_program(found ${candidate})
        endif()
        if(found)
            execute_process(COMMAND "${found}" --version OUTPUT_VARIABLE version
                ERROR_QUIET RESULT_VARIABLE status)
            if(status EQUAL 0 AND version MATCHES "${pattern}")
                set(${var} "${found}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
    set(${var} "" PARENT_SCOPE)
endfunction()
tool_of(TAR "GNU tar" "GNU tar" gtar tar /usr/bin/tar /bin/tar /usr/local/bin/gtar
    /opt/homebrew/bin/gtar)
tool_of(AR "GNU ar or LLVM's" "GNU ar|LLVM" ar /usr/bin/ar /bin/ar llvm-ar)
find_program(GZIP gzip)
set(missing)
if(NOT TAR)
    list(APPEND missing "GNU tar (Debian: tar)")
endif()
if(NOT AR)
    list(APPEND missing "GNU ar or LLVM's (Debian: binutils)")
endif()
if(NOT GZIP)
    list(APPEND missing "gzip (Debian: gzip)")
endif()
if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "deb-installed-size: it needs ${missing}, which are not here")
endif()
if(TOLVA_HELLO_PROBE)
    return()
endif()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    get_filename_component(name "${deb}" NAME)
    set(dir "${CPACK_TOPLEVEL_DIRECTORY}/installed-size/${name}")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}/control")
    execute_process(COMMAND ${AR} x "${deb}" debian-binary control.tar.gz data.tar.gz
        WORKING_DIRECTORY "${dir}" COMMAND_ERROR_IS_FATAL ANY)

    execute_process(COMMAND ${TAR} -tvzf data.tar.gz --numeric-owner
        WORKING_DIRECTORY "${dir}" OUTPUT_VARIABLE listing
        COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" entries "${listing}")
    set(kib 0)
    foreach(entry IN LISTS entries)
        if(entry MATCHES "^-[^ ]+ +[^ ]+ +([0-9]+) ")
            math(EXPR kib "${kib} + (${CMAKE_MATCH_1} + 1023) / 1024")
        else()
            math(EXPR kib "${kib} + 1")
        endif()
    endforeach()

    execute_process(COMMAND ${TAR} -tzf control.tar.gz
        WORKING_DIRECTORY "${dir}" OUTPUT_VARIABLE members
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${TAR} -xzf ../control.tar.gz
        WORKING_DIRECTORY "${dir}/control" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${dir}/control/control" control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n"
        fixed "${control}")
    if(fixed STREQUAL control AND NOT control MATCHES "\nInstalled-Size: ${kib}\n")
        message(FATAL_ERROR "deb-installed-size: ${deb} has no Installed-Size")
    endif()
    file(WRITE "${dir}/control/control" "${fixed}")

    file(WRITE "${dir}/members" "${members}")
    execute_process(
        COMMAND ${TAR} --format=ustar --owner=root:0 --group=root:0 --mode=644
            --mtime=./md5sums --no-recursion -T ../members -cf ../control.tar
        WORKING_DIRECTORY "${dir}/control" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${dir}/control.tar.gz")
    execute_process(COMMAND ${GZIP} -9n control.tar
        WORKING_DIRECTORY "${dir}" COMMAND_ERROR_IS_FATAL ANY)
    # A new archive of the three, every header 0:0, 644, time 0.
    execute_process(
        COMMAND ${AR} rcD new.deb debian-binary control.tar.gz data.tar.gz
        WORKING_DIRECTORY "${dir}" COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME "${dir}/new.deb" "${deb}")
    file(REMOVE_RECURSE "${dir}")
    message(STATUS "deb-installed-size: ${name}: Installed-Size ${kib}")
endforeach()
