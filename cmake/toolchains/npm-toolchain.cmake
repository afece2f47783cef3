# SPDX-License-Identifier: MIT
#
# Toolchains that Debian lacks, taken from the npm registry as
# CMakePresets.json pins them, under "vendor": {"tolva-hello": {"npm":
# {NAME: {"package", "version", "integrity"}}}}: the package's exact
# version, and the SHA-512 that the registry publishes for it. A preset
# names the ones that it builds with under its own "npm".
#
# Each is fetched once with `npm pack` into a folder of toolchains, checked
# against its integrity, and unpacked there; and every time it is used,
# the package is checked again, and every file unpacked from it against the
# package, so that nothing changed or added since reaches a build. The
# folder is TOLVA_HELLO_TOOLCHAINS from the environment, or else
# build/toolchains in the tree, beside the build folders of the presets.
#
# Included (by a toolchain file), it gives npm_toolchain(NAME VAR) and
# npm_toolchain_folder(NAME VAR). Run as
# a script, it fetches and checks them ahead of a build:
#
#   cmake -P cmake/toolchains/npm-toolchain.cmake
#       every one that a preset names
#   cmake -DNAME=NAME -P cmake/toolchains/npm-toolchain.cmake
#       that one
cmake_minimum_required(VERSION 3.19)

# base64_of(HEX VAR): the bytes that HEX spells, in base64, as the
# registry's integrity fields write a digest.
function(base64_of hex var)
    set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    string(LENGTH "${hex}" length)
    set(out "")
    set(at 0)
    while(at LESS length)
        # Three bytes (six hex digits) give four characters; a last group
        # of one or two bytes is padded with "=".
        math(EXPR left "${length} - ${at}")
        if(left GREATER 6)
            set(left 6)
        endif()
        string(SUBSTRING "${hex}" ${at} ${left} group)
        math(EXPR pad "(6 - ${left}) / 2")
        string(REPEAT "00" ${pad} zeros)
        string(APPEND group "${zeros}")
        math(EXPR bits "0x${group}" OUTPUT_FORMAT DECIMAL)
        math(EXPR chars "4 - ${pad}")
        foreach(shift 18 12 6 0)
            if(chars GREATER 0)
                math(EXPR index "(${bits} >> ${shift}) & 63")
                string(SUBSTRING "${alphabet}" ${index} 1 char)
                string(APPEND out "${char}")
                math(EXPR chars "${chars} - 1")
            endif()
        endforeach()
        string(REPEAT "=" ${pad} padding)
        string(APPEND out "${padding}")
        math(EXPR at "${at} + 6")
    endwhile()
    set(${var} "${out}" PARENT_SCOPE)
endfunction()

# The toolchains' folder, and their pins.
if(DEFINED ENV{TOLVA_HELLO_TOOLCHAINS} AND NOT "$ENV{TOLVA_HELLO_TOOLCHAINS}" STREQUAL "")
    set(npm_toolchains "$ENV{TOLVA_HELLO_TOOLCHAINS}")
else()
    get_filename_component(npm_toolchains "${CMAKE_CURRENT_LIST_DIR}/../../build/toolchains" ABSOLUTE)
endif()
file(READ "${CMAKE_CURRENT_LIST_DIR}/../../CMakePresets.json" npm_presets)

# pin_of(NAME): package, version, integrity and dir (where it is unpacked)
# of the toolchain NAME, as CMakePresets.json pins it.
macro(pin_of name)
    string(JSON pin ERROR_VARIABLE missing GET "${npm_presets}" vendor tolva-hello npm ${name})
    if(missing)
        message(FATAL_ERROR "npm-toolchain: CMakePresets.json pins no npm toolchain '${name}'")
    endif()
    string(JSON package GET "${pin}" package)
    string(JSON version GET "${pin}" version)
    string(JSON integrity GET "${pin}" integrity)
    set(dir "${npm_toolchains}/${name}-${version}")
endmacro()

# npm_toolchain_folder(NAME VAR): where the toolchain NAME is, unchecked:
# for a configure that another has started, which has checked it.
function(npm_toolchain_folder name var)
    pin_of(${name})
    set(${var} "${dir}/package" PARENT_SCOPE)
endfunction()

# npm_toolchain(NAME VAR): VAR is the folder of the toolchain NAME, unpacked
# from its package and checked; fetched first where it is not there. Any
# fault ends the configure, naming it.
function(npm_toolchain name var)
    pin_of(${name})
    if(NOT integrity MATCHES "^sha512-")
        message(FATAL_ERROR "npm-toolchain: ${name}'s integrity is not a SHA-512: ${integrity}")
    endif()
    set(tgz "${dir}.tgz")
    file(MAKE_DIRECTORY "${npm_toolchains}")
    # One configure at a time fetches or unpacks; the others wait for it.
    file(LOCK "${npm_toolchains}/${name}.lock" GUARD FUNCTION TIMEOUT 900
        RESULT_VARIABLE locked)
    if(NOT locked EQUAL 0)
        message(FATAL_ERROR "npm-toolchain: cannot lock ${npm_toolchains}/${name}.lock: ${locked}")
    endif()

    # checked_package(VAR): whether the package file is the one pinned.
    macro(checked_package var)
        set(${var} NO)
        if(EXISTS "${tgz}")
            file(SHA512 "${tgz}" hex)
            base64_of(${hex} got)
            if("sha512-${got}" STREQUAL "${integrity}")
                set(${var} YES)
            endif()
        endif()
    endmacro()

    checked_package(good)
    if(NOT good)
        find_program(NPM npm)
        if(NOT NPM)
            message(FATAL_ERROR "npm-toolchain: ${name} (${package} ${version}) "
                "is to be fetched, and there is no npm (Debian: npm)")
        endif()
        message(STATUS "npm-toolchain: fetching ${package} ${version}")
        set(fetch "${npm_toolchains}/${name}.fetch")
        file(REMOVE_RECURSE "${fetch}" "${dir}")
        file(MAKE_DIRECTORY "${fetch}")
        # npm's cache stays in the fetch's own folder, and goes with it.
        # Only its errors are shown, where it fails, in its own words.
        execute_process(COMMAND "${NPM}" pack --loglevel=error --cache "${fetch}/cache"
                "${package}@${version}"
            WORKING_DIRECTORY "${fetch}" RESULT_VARIABLE status
            OUTPUT_VARIABLE made ERROR_VARIABLE why)
        file(GLOB packed "${fetch}/*.tgz")
        list(LENGTH packed n)
        if(NOT status EQUAL 0 OR NOT n EQUAL 1)
            message(FATAL_ERROR "npm-toolchain: npm pack ${package}@${version} "
                "failed (status ${status}, ${n} packages made); npm said:\n${made}${why}")
        endif()
        file(RENAME "${packed}" "${tgz}")
        file(REMOVE_RECURSE "${fetch}")
        checked_package(good)
        if(NOT good)
            file(REMOVE "${tgz}")
            message(FATAL_ERROR "npm-toolchain: ${package} ${version} as fetched "
                "is not the one pinned: its integrity is sha512-${got}, not ${integrity}")
        endif()
    endif()

    # Unpacked whole, or not at all.
    if(NOT EXISTS "${dir}")
        message(STATUS "npm-toolchain: unpacking ${package} ${version} into ${dir}")
        file(REMOVE_RECURSE "${dir}.new")
        file(MAKE_DIRECTORY "${dir}.new")
        # With the package's modes, whatever the umask.
        execute_process(COMMAND tar -xpzf "${tgz}" -C "${dir}.new"
            RESULT_VARIABLE status ERROR_VARIABLE why)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "npm-toolchain: cannot unpack ${tgz} (${status}): ${why}")
        endif()
        file(RENAME "${dir}.new" "${dir}")
    endif()

    # Every file as the package has it, and no other. The files are owned by
    # whoever unpacked them: a user who is not root cannot give them the
    # package's owners.
    execute_process(COMMAND tar -dzf "${tgz}" -C "${dir}"
        RESULT_VARIABLE status OUTPUT_VARIABLE differ ERROR_VARIABLE why)
    string(REGEX REPLACE "[^\n]*: [UG]id differs\n" "" differ "${differ}")
    if(status EQUAL 1 AND NOT differ)
        set(status 0)
    endif()
    execute_process(COMMAND tar -tzf "${tgz}" OUTPUT_VARIABLE listed
        RESULT_VARIABLE listed_status ERROR_VARIABLE listed_why)
    file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
    string(REGEX MATCHALL "[^\n]*[^/\n](\n|$)" members "${listed}")
    list(TRANSFORM members STRIP)
    list(SORT members)
    list(SORT present)
    if(NOT status EQUAL 0 OR NOT listed_status EQUAL 0 OR NOT members STREQUAL present)
        list(REMOVE_ITEM present ${members})
        if(present)
            list(JOIN present "\n  " present)
            set(present "added:\n  ${present}")
        endif()
        message(FATAL_ERROR "npm-toolchain: ${dir} is not what ${package} "
            "${version} unpacks to; remove it, and it is unpacked anew:\n"
            "${differ}${why}${listed_why}${present}")
    endif()
    set(${var} "${dir}/package" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(DEFINED NAME)
        set(names ${NAME})
    else()
        # Those of every preset that this Debian release can build, as the
        # reader of the target data lists them.
        find_program(python3 python3 NO_CACHE)
        if(NOT python3)
            message(FATAL_ERROR "npm-toolchain: there is no python3 to read the "
                "targets with (Debian: python3)")
        endif()
        execute_process(COMMAND ${python3} "${CMAKE_CURRENT_LIST_DIR}/../../tools/targets.py" npm
            OUTPUT_VARIABLE names RESULT_VARIABLE status ERROR_VARIABLE why)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "npm-toolchain: tools/targets.py npm failed (${status}):\n${why}")
        endif()
        string(STRIP "${names}" names)
        string(REPLACE "\n" ";" names "${names}")
    endif()
    foreach(name IN LISTS names)
        npm_toolchain(${name} dir)
        message(STATUS "npm-toolchain: ${name} in ${dir}, as pinned")
    endforeach()
endif()
