# SPDX-License-Identifier: MIT
#
# The list of targets is CMakePresets.json; this reads what its presets say
# of themselves under "vendor": {"tolva-hello": {...}}, which CMake leaves
# to the project:
#
#   "debian"    the Debian packages that the preset needs, beside those of
#               the presets it inherits from
#   "release"   what of its build goes into the release: linux-ARCH (the
#               static program's archive) or wasi (the module); the
#               packages of the package presets go in too
#   "platform"  the OCI platform of its static program, in the image
#
# Included, it gives the functions below. Run as a script, it prints, one a
# line:
#
#   cmake -P cmake/targets.cmake workflows   every workflow preset's name
#   cmake -P cmake/targets.cmake debian      every package that any needs
#   cmake -P cmake/targets.cmake release     PRESET RELEASE [PLATFORM]
cmake_minimum_required(VERSION 3.25)

file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json tolva_hello_presets)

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

# preset_field(NAME VAR PATH...): a field of the configure preset NAME, or
# empty where it has none.
function(preset_field name var)
    presets_of(configurePresets names)
    list(FIND names ${name} i)
    if(i LESS 0)
        message(FATAL_ERROR "targets: no configure preset '${name}'")
    endif()
    string(JSON value ERROR_VARIABLE missing
        GET "${tolva_hello_presets}" configurePresets ${i} ${ARGN})
    if(missing)
        set(value "")
    endif()
    set(${var} "${value}" PARENT_SCOPE)
endfunction()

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

# vendor_of(NAME KEY VAR): the preset's own tolva-hello value for KEY.
function(vendor_of name key var)
    preset_field(${name} value vendor tolva-hello ${key})
    as_list("${value}" value)
    set(${var} "${value}" PARENT_SCOPE)
endfunction()

# debian_of(NAME VAR): the Debian packages that the preset needs, with
# those of every preset that it inherits from.
function(debian_of name var)
    vendor_of(${name} debian packages)
    preset_field(${name} inherits inherits)
    as_list("${inherits}" parents)
    foreach(parent IN LISTS parents)
        debian_of(${parent} more)
        list(APPEND packages ${more})
    endforeach()
    list(REMOVE_DUPLICATES packages)
    set(${var} ${packages} PARENT_SCOPE)
endfunction()

# released(VAR): "PRESET RELEASE [PLATFORM]" for each preset whose build
# goes into the release, in the file's order.
function(released var)
    presets_of(configurePresets names)
    set(rows "")
    foreach(name IN LISTS names)
        vendor_of(${name} release release)
        if(release)
            vendor_of(${name} platform platform)
            string(STRIP "${name} ${release} ${platform}" row)
            list(APPEND rows "${row}")
        endif()
    endforeach()
    set(${var} "${rows}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    set(what "${CMAKE_ARGV3}")
    if(what STREQUAL "workflows")
        presets_of(workflowPresets lines)
    elseif(what STREQUAL "debian")
        presets_of(configurePresets names)
        set(lines "")
        foreach(name IN LISTS names)
            debian_of(${name} packages)
            list(APPEND lines ${packages})
        endforeach()
        list(REMOVE_DUPLICATES lines)
    elseif(what STREQUAL "release")
        released(lines)
    else()
        message(FATAL_ERROR "usage: cmake -P cmake/targets.cmake workflows|debian|release")
    endif()
    list(JOIN lines "\n" text)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
endif()
