# SPDX-License-Identifier: MIT
#
# The list of targets is CMakePresets.json; this reads what its presets say
# of themselves under "vendor": {"tolva-hello": {...}}, which CMake leaves
# to the project:
#
#   "debian"    the Debian packages that the preset's build needs, beside
#               those of the presets it inherits from
#   "test"      the Debian packages that its suite needs besides
#   "release"   what of its build goes into the release: linux-ARCH (the
#               static program's archive) or wasi (the module); the
#               packages of the package presets go in too
#   "platform"  the OCI platform of its static program, in the image
#   "npm"       the toolchains from the npm registry that its build needs
#               (cmake/npm-toolchain.cmake fetches and checks them)
#
# and what the file says for the project as a whole, under the same key:
#
#   "release-tools"  the commands that the release runs, and the Debian
#                    package of each
#   "npm"            each npm toolchain's package, its exact version and
#                    the integrity (SHA-512) that the registry publishes
#   "debian"         what differs on one Debian release, by its number:
#                    "packages" renames a package (to one name, a list of
#                    names, or null where that release has none), and
#                    "left-out" names the presets that cannot be built
#                    there, and why; a preset that inherits from one is
#                    left out with it
#
# The Debian release is the one that /etc/os-release names, or the one that
# -DTOLVA_HELLO_DEBIAN=N names; "published" says which one the published
# release is made on.
#
# Included, it gives the functions below. Run as a script, it prints, one a
# line:
#
#   cmake -P cmake/targets.cmake workflows   every workflow preset's name
#   cmake -P cmake/targets.cmake debian      every package that any needs
#   cmake -P cmake/targets.cmake release     PRESET RELEASE [PLATFORM]
#   cmake -P cmake/targets.cmake unreleased  PRESET RELEASE: WHY
#   cmake -P cmake/targets.cmake left-out    PRESET: WHY
#   cmake -P cmake/targets.cmake npm         every npm toolchain that any
#                                            needs
#   cmake -P cmake/targets.cmake packages:PRESET
#                                            the packages that the preset
#                                            needs to build and to test
#   cmake -P cmake/targets.cmake published   the number of the Debian
#                                            release that the published
#                                            release is made on
#
# leaving out the presets that this Debian release cannot build, with a line
# on standard error for each. A preset whose build would go into the
# release, but one of whose packages this Debian release lacks, is
# unreleased here.
cmake_minimum_required(VERSION 3.25)

file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json tolva_hello_presets)

# This machine's Debian release, as a number (12, 13), or empty.
set(tolva_hello_debian "")
if(DEFINED TOLVA_HELLO_DEBIAN)
    set(tolva_hello_debian "${TOLVA_HELLO_DEBIAN}")
elseif(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release os_id REGEX "^ID=")
    file(STRINGS /etc/os-release os_version REGEX "^VERSION_ID=")
    if(os_id MATCHES "^ID=\"?debian\"?$" AND os_version MATCHES "\"?([0-9]+)\"?$")
        set(tolva_hello_debian ${CMAKE_MATCH_1})
    endif()
endif()

# as_list(VALUE VAR): a JSON array as a CMake list; anything else as it is.
function(as_list value var)
    if(value MATCHES "^\\[")
        string(JSON n LENGTH "${value}")
        set(list "")
        if(n GREATER 0)
            math(EXPR last "${n} - 1")
            foreach(i RANGE ${last})
                string(JSON item GET "${value}" ${i})
                list(APPEND list ${item})
            endforeach()
        endif()
        set(value ${list})
    endif()
    set(${var} "${value}" PARENT_SCOPE)
endfunction()

# json_of(VAR JSON PATH...): the value at PATH in JSON, or empty where there
# is none.
function(json_of var json)
    string(JSON value ERROR_VARIABLE missing GET "${json}" ${ARGN})
    if(missing)
        set(value "")
    endif()
    set(${var} "${value}" PARENT_SCOPE)
endfunction()

# presets_of(KIND VAR): the names of all presets of KIND (configurePresets,
# workflowPresets...), in the file's order.
function(presets_of kind var)
    string(JSON n LENGTH "${tolva_hello_presets}" ${kind})
    set(names "")
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
        string(JSON name GET "${tolva_hello_presets}" ${kind} ${i} name)
        list(APPEND names ${name})
    endforeach()
    set(${var} ${names} PARENT_SCOPE)
endfunction()

# Each configure preset's own fields, read once: CMake parses the whole
# text at every query of it.
json_of(tolva_hello_project "${tolva_hello_presets}" vendor tolva-hello)
json_of(tolva_hello_here "${tolva_hello_project}" debian "${tolva_hello_debian}")
if(NOT tolva_hello_debian)
    set(tolva_hello_here "{}")
endif()
string(JSON tolva_hello_n LENGTH "${tolva_hello_presets}" configurePresets)
math(EXPR tolva_hello_n "${tolva_hello_n} - 1")
set(tolva_hello_configure "")
foreach(i RANGE ${tolva_hello_n})
    string(JSON preset GET "${tolva_hello_presets}" configurePresets ${i})
    string(JSON name GET "${preset}" name)
    list(APPEND tolva_hello_configure ${name})
    json_of(inherits "${preset}" inherits)
    as_list("${inherits}" tolva_hello_${name}_inherits)
    json_of(own "${preset}" vendor tolva-hello)
    foreach(key debian test release platform npm)
        json_of(value "${own}" ${key})
        as_list("${value}" tolva_hello_${name}_${key})
    endforeach()
endforeach()
unset(tolva_hello_n)

# vendor_of(NAME KEY VAR): the preset's own tolva-hello value for KEY
# (debian, test, release, platform or npm), or its "inherits".
function(vendor_of name key var)
    if(NOT name IN_LIST tolva_hello_configure)
        message(FATAL_ERROR "targets: no configure preset '${name}'")
    endif()
    set(${var} "${tolva_hello_${name}_${key}}" PARENT_SCOPE)
endfunction()

# parents_of(NAME VAR): the presets that NAME inherits from.
function(parents_of name var)
    vendor_of(${name} inherits parents)
    set(${var} ${parents} PARENT_SCOPE)
endfunction()

# on_this_debian(PACKAGES VAR): PACKAGES as this Debian release names them.
function(on_this_debian packages var)
    set(named "")
    foreach(package IN LISTS packages)
        set(here ${package})
        string(JSON type ERROR_VARIABLE missing TYPE "${tolva_hello_here}"
            packages ${package})
        if(NOT missing)
            json_of(here "${tolva_hello_here}" packages ${package})
            if(type STREQUAL "NULL")
                set(here "")
            endif()
            as_list("${here}" here)
        endif()
        list(APPEND named ${here})
    endforeach()
    set(${var} ${named} PARENT_SCOPE)
endfunction()

# lacking_here(NAME VAR): the Debian packages of the preset's build that
# this Debian release does not have.
function(lacking_here name var)
    vendor_of(${name} debian packages)
    set(lacking "")
    foreach(package IN LISTS packages)
        string(JSON type ERROR_VARIABLE missing TYPE "${tolva_hello_here}"
            packages ${package})
        if(NOT missing AND type STREQUAL "NULL")
            list(APPEND lacking ${package})
        endif()
    endforeach()
    parents_of(${name} parents)
    foreach(parent IN LISTS parents)
        lacking_here(${parent} more)
        list(APPEND lacking ${more})
    endforeach()
    set(${var} ${lacking} PARENT_SCOPE)
endfunction()

# packages_of(NAME KIND VAR): the Debian packages of KIND (debian: to
# build; test: to run the suite besides) that the preset needs, with those
# of every preset that it inherits from, as this Debian release names them.
function(packages_of name kind var)
    vendor_of(${name} ${kind} packages)
    parents_of(${name} parents)
    foreach(parent IN LISTS parents)
        packages_of(${parent} ${kind} more)
        list(APPEND packages ${more})
    endforeach()
    on_this_debian("${packages}" packages)
    list(REMOVE_DUPLICATES packages)
    set(${var} ${packages} PARENT_SCOPE)
endfunction()

# left_out_why(NAME VAR): why this Debian release cannot build the preset,
# or empty where it can.
function(left_out_why name var)
    json_of(why "${tolva_hello_here}" left-out ${name})
    if(NOT why)
        parents_of(${name} parents)
        foreach(parent IN LISTS parents)
            left_out_why(${parent} why)
            if(why)
                break()
            endif()
        endforeach()
    endif()
    set(${var} "${why}" PARENT_SCOPE)
endfunction()

# buildable(VAR): the configure presets that this Debian release can build,
# in the file's order.
function(buildable var)
    set(kept "")
    foreach(name IN LISTS tolva_hello_configure)
        left_out_why(${name} why)
        if(NOT why)
            list(APPEND kept ${name})
        endif()
    endforeach()
    set(${var} ${kept} PARENT_SCOPE)
endfunction()

# npm_toolchains_of_buildable(VAR): the npm toolchains that the presets
# that this Debian release can build need, with those they inherit.
function(npm_toolchains_of_buildable var)
    buildable(names)
    set(toolchains "")
    foreach(name IN LISTS names)
        packages_of(${name} npm more)
        list(APPEND toolchains ${more})
    endforeach()
    list(REMOVE_DUPLICATES toolchains)
    set(${var} ${toolchains} PARENT_SCOPE)
endfunction()

# released(VAR [UNRELEASED]): "PRESET RELEASE [PLATFORM]" for each preset
# whose build goes into the release, in the file's order, where this Debian
# release can build it with all its packages; in UNRELEASED, "PRESET
# RELEASE: WHY" for each that it cannot.
function(released var)
    buildable(names)
    set(rows "")
    set(unreleased "")
    foreach(name IN LISTS names)
        vendor_of(${name} release release)
        if(NOT release)
            continue()
        endif()
        lacking_here(${name} lacking)
        if(lacking)
            list(JOIN lacking ", " lacking)
            list(APPEND unreleased
                "${name} ${release}: Debian ${tolva_hello_debian} has no ${lacking}")
            continue()
        endif()
        vendor_of(${name} platform platform)
        string(STRIP "${name} ${release} ${platform}" row)
        list(APPEND rows "${row}")
    endforeach()
    set(${var} "${rows}" PARENT_SCOPE)
    if(ARGC GREATER 1)
        set(${ARGV1} "${unreleased}" PARENT_SCOPE)
    endif()
endfunction()

# release_tools(VAR): "COMMAND PACKAGE" for each command that the release
# runs, as this Debian release names the packages.
function(release_tools var)
    json_of(tools "${tolva_hello_project}" release-tools)
    string(JSON n LENGTH "${tools}")
    math(EXPR last "${n} - 1")
    set(rows "")
    foreach(i RANGE ${last})
        string(JSON command MEMBER "${tools}" ${i})
        string(JSON package GET "${tools}" ${command})
        on_this_debian(${package} packages)
        list(JOIN packages "," packages)
        list(APPEND rows "${command} ${packages}")
    endforeach()
    set(${var} "${rows}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    math(EXPR last "${CMAKE_ARGC} - 1")
    set(what "${CMAKE_ARGV${last}}")
    # What cannot be built here is said once, on standard error.
    set(left_out "")
    foreach(name IN LISTS tolva_hello_configure)
        left_out_why(${name} why)
        if(why)
            list(APPEND left_out "${name}: ${why}")
        endif()
    endforeach()
    if(left_out AND NOT what STREQUAL "left-out")
        list(JOIN left_out "\n  " lines)
        message(NOTICE "Presets left out on Debian ${tolva_hello_debian}:\n  ${lines}")
    endif()

    buildable(names)
    set(lines "")
    if(what STREQUAL "workflows")
        presets_of(workflowPresets workflows)
        foreach(workflow IN LISTS workflows)
            # A workflow starts by configuring its preset.
            list(FIND workflows ${workflow} i)
            string(JSON preset GET "${tolva_hello_presets}" workflowPresets ${i} steps 0 name)
            if(preset IN_LIST names)
                list(APPEND lines ${workflow})
            endif()
        endforeach()
    elseif(what STREQUAL "debian")
        foreach(name IN LISTS names)
            packages_of(${name} debian packages)
            packages_of(${name} test tests)
            list(APPEND lines ${packages} ${tests})
        endforeach()
        release_tools(tools)
        foreach(row IN LISTS tools)
            string(REGEX REPLACE "^[^ ]+ " "" packages "${row}")
            string(REPLACE "," ";" packages "${packages}")
            list(APPEND lines ${packages})
        endforeach()
        list(REMOVE_DUPLICATES lines)
    elseif(what STREQUAL "npm")
        npm_toolchains_of_buildable(lines)
    elseif(what STREQUAL "release")
        released(lines)
    elseif(what STREQUAL "unreleased")
        released(_ lines)
    elseif(what MATCHES "^packages:(.+)$")
        packages_of(${CMAKE_MATCH_1} debian packages)
        packages_of(${CMAKE_MATCH_1} test tests)
        set(lines ${packages} ${tests})
        list(REMOVE_DUPLICATES lines)
    elseif(what STREQUAL "published")
        json_of(lines "${tolva_hello_project}" published)
    elseif(what STREQUAL "left-out")
        set(lines ${left_out})
    else()
        message(FATAL_ERROR "usage: cmake -P cmake/targets.cmake "
            "workflows|debian|npm|release|unreleased|left-out|packages:PRESET|published")
    endif()
    list(JOIN lines "\n" text)
    if(text)
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
    endif()
endif()
