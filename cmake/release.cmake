# SPDX-License-Identifier: MIT
#
# Makes the whole release into build/release/, reproducibly:
#
#   cmake -P cmake/release.cmake
#
# run at the root of a clone (or of the unpacked source tarball). It writes
#
#   tolva-hello-VERSION.tar.gz              the source: the files that git
#                                           tracks, under one folder, and
#                                           COMMIT, the commit they are
#   the packages of CMakePresets.json       .deb, .rpm and the Windows .zips,
#                                           as `cpack --preset NAME` makes them
#   tolva-hello-VERSION-linux-ARCH.tar.gz   the static program of each Linux
#                                           target that the presets release,
#                                           its manual page, README.md,
#                                           LICENSE and musl's notice
#   tolva-hello-VERSION-wasi.wasm           the WebAssembly module
#   tolva-hello-VERSION-oci.tar             an OCI image of the static
#                                           programs, one platform each
#   tolva-hello-VERSION.buildinfo           the commit, SOURCE_DATE_EPOCH and
#                                           the toolchain that made the rest
#   SHA256SUMS                              for `sha256sum -c`, and with
#                                           TOLVA_HELLO_SIGNING_KEY set to a
#                                           GnuPG key, SHA256SUMS.asc
#
# Everything but the source is built from the source tarball, unpacked in
# a folder under TMPDIR, so that the tarball is known to be whole. Every time in every file is
# SOURCE_DATE_EPOCH: from the environment, else the time of the last commit
# (which every clone shares), else (in an unpacked tarball) the newest
# file, which is the same time again. Every step runs with umask 022, in
# UTC and the C locale, and as root or under fakeroot, so that the builder's
# settings reach no file. The tar archives hold their members sorted by
# name, owned by 0:0, with modes 644 and 755; gzip writes no name or time.
# The same commit thus gives the same bytes in any folder, at any time, for
# any builder with the same toolchain.
cmake_minimum_required(VERSION 3.25)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(out "${root}/build/release")
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")

set(tmpdir "$ENV{TMPDIR}")
if(NOT tmpdir)
    set(tmpdir /tmp)
endif()
set(ENV{TZ} UTC0)
set(ENV{LC_ALL} C)
unset(ENV{LANGUAGE})

# run(COMMAND...): runs one command, which must succeed, with umask 022.
function(run)
    execute_process(COMMAND sh -c "umask 022 && exec \"$@\"" sh ${ARGN}
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "release: '${command}' failed (${status})")
    endif()
endfunction()
# output_of(VAR COMMAND...): what a command that must succeed prints.
function(output_of var)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text
        OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "release: '${command}' failed (${status})")
    endif()
    set(${var} "${text}" PARENT_SCOPE)
endfunction()
# entries_of(DIR VAR [PATTERN]): the names in DIR that match the glob
# PATTERN (default *), whatever characters DIR's own path holds.
function(entries_of dir var)
    set(pattern "*")
    if(ARGC GREATER 2)
        set(pattern "${ARGV2}")
    endif()
    string(REGEX REPLACE "([][*?])" "[\\1]" escaped "${dir}")
    file(GLOB names LIST_DIRECTORIES true RELATIVE "${dir}" "${escaped}/${pattern}")
    list(SORT names)
    set(${var} ${names} PARENT_SCOPE)
endfunction()

file(READ "${root}/CMakeLists.txt" top)
if(NOT top MATCHES "project\\(tolva-hello[ \t\r\n]+VERSION ([0-9.]+)")
    message(FATAL_ERROR "release: no project(VERSION) in CMakeLists.txt")
endif()
set(version ${CMAKE_MATCH_1})
set(name tolva-hello-${version})

# A clone is released from git, never as the plain tree it also is: that
# would take .git and whatever is not committed along.
set(clone NO)
if(EXISTS "${root}/.git")
    set(clone YES)
    find_program(GIT git)
    if(NOT GIT)
        message(FATAL_ERROR "release: ${root} is a git clone, but there is no "
            "git on PATH to take the commit from (Debian: git)")
    endif()
    output_of(commit ${GIT} -C "${root}" rev-parse HEAD)
elseif(EXISTS "${root}/COMMIT")
    file(STRINGS "${root}/COMMIT" commit LIMIT_COUNT 1)
else()
    message(FATAL_ERROR "release: ${root} is neither a git clone nor an "
        "unpacked release tarball (no COMMIT)")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
elseif(clone)
    output_of(epoch ${GIT} -C "${root}" log -1 --format=%ct)
else()
    string(REGEX REPLACE "([][*?])" "[\\1]" escaped "${root}")
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${escaped}/*")
    set(epoch 0)
    foreach(file IN LISTS files)
        if(NOT file MATCHES "^build/")
            file(TIMESTAMP "${root}/${file}" time "%s" UTC)
            if(time GREATER epoch)
                set(epoch ${time})
            endif()
        endif()
    endforeach()
endif()
if(NOT epoch MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "release: SOURCE_DATE_EPOCH '${epoch}' is not a time")
endif()
# The builds, CPack and buildah read it too.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
message(STATUS "release: ${name} of ${commit}, SOURCE_DATE_EPOCH=${epoch}")

# A builder who is not root packs as root would, under fakeroot.
output_of(uid id -u)
set(as_root "")
if(NOT uid STREQUAL "0")
    find_program(FAKEROOT fakeroot)
    if(NOT FAKEROOT)
        message(FATAL_ERROR "release: packages made by a user other than root "
            "record that user; fakeroot packs them as root's (Debian: fakeroot)")
    endif()
    set(as_root ${FAKEROOT})
endif()

# The builds happen in a folder of their own under TMPDIR, whatever the
# tree's path: rpmbuild cannot build under a path with a space.
execute_process(COMMAND mktemp -d "${tmpdir}/tolva-hello-release.XXXXXX"
    OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR work MATCHES "[ \t]")
    message(FATAL_ERROR "release: no folder for the builds under ${tmpdir} "
        "(rpmbuild needs one whose path has no space; set TMPDIR)")
endif()
file(REMOVE_RECURSE "${out}")
file(MAKE_DIRECTORY "${out}" "${work}/source/${name}")
set(released "")

# archive(FILE DIR MEMBER...): FILE of DIR/MEMBER..., normalised; FILE is
# gzip-compressed where it ends in .gz.
function(archive file dir)
    get_filename_component(tar "${file}" NAME_WLE)
    if(NOT file MATCHES "\\.gz$")
        set(tar "${file}")
    endif()
    run(tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
        --mtime=@${epoch} --mode=u+rwX,go=rX -C "${dir}" -cf "${work}/${tar}"
        ${ARGN})
    if(file MATCHES "\\.gz$")
        run(gzip -9n "${work}/${tar}")
    endif()
    file(RENAME "${work}/${file}" "${out}/${file}")
    set(released ${released} ${file} PARENT_SCOPE)
endfunction()

# The source: what git tracks at HEAD in a clone, else the tree as it is
# (an unpacked tarball) without its build folder; and the commit.
set(source "${work}/source/${name}")
if(clone)
    execute_process(COMMAND ${GIT} -C "${root}" status --porcelain
        OUTPUT_VARIABLE changes)
    if(changes)
        message(WARNING "release: the tree has changes that are not "
            "committed; the release is of the last commit, without them.")
    endif()
    execute_process(
        COMMAND ${GIT} -C "${root}" archive --format=tar HEAD
        COMMAND sh -c "umask 022 && exec tar -xf -"
        WORKING_DIRECTORY "${source}"
        RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
        message(FATAL_ERROR "release: git archive | tar failed (${statuses})")
    endif()
    file(WRITE "${source}/COMMIT" "${commit}\n")
else()
    entries_of("${root}" entries)
    list(REMOVE_ITEM entries build)
    foreach(entry IN LISTS entries)
        file(COPY "${root}/${entry}" DESTINATION "${source}")
    endforeach()
endif()
foreach(file CMakeLists.txt main.cpp COMMIT LICENSE)
    if(NOT EXISTS "${source}/${file}")
        message(FATAL_ERROR "release: the source lacks ${file}")
    endif()
endforeach()
archive(${name}.tar.gz "${work}/source" ${name})

# Everything else from the tarball, unpacked.
run(tar -xzf "${out}/${name}.tar.gz" -C "${work}")
set(tree "${work}/${name}")

# build(PRESET): configures and builds one preset of the unpacked tree,
# without the tests.
function(build preset)
    message(STATUS "release: building ${preset}")
    run(${CMAKE_COMMAND} -E chdir "${tree}" ${CMAKE_COMMAND} --preset ${preset}
        -DBUILD_TESTING=OFF)
    run(${CMAKE_COMMAND} --build "${tree}/build/${preset}")
endfunction()

# The packages, as their presets make them: each into a folder of its own,
# which must then hold one package.
presets_of(packagePresets packages)
string(JSON count LENGTH "${tolva_hello_presets}" packagePresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON package GET "${tolva_hello_presets}" packagePresets ${i} name)
    string(JSON preset GET "${tolva_hello_presets}" packagePresets ${i} configurePreset)
    if(NOT EXISTS "${tree}/build/${preset}/CMakeCache.txt")
        build(${preset})
    endif()
    set(dir "${work}/packages/${package}")
    run(${CMAKE_COMMAND} -E chdir "${tree}" ${as_root} cpack --preset ${package} -B "${dir}")
    entries_of("${dir}" made "*.*")
    list(LENGTH made n)
    if(NOT n EQUAL 1)
        message(FATAL_ERROR "release: cpack --preset ${package} made '${made}', not one package")
    endif()
    file(RENAME "${dir}/${made}" "${out}/${made}")
    list(APPEND released ${made})
endforeach()

# The static programs and the WebAssembly module, installed stripped; each
# static program with its documents and musl's notice, since musl is linked
# into it. The OCI image takes each static program with its platform.
released(rows)
set(platforms "")
foreach(row IN LISTS rows)
    string(REPLACE " " ";" row "${row}")
    list(GET row 0 preset)
    list(GET row 1 what)
    build(${preset})
    set(dir "${work}/install/${name}-${what}")
    run(${CMAKE_COMMAND} --install "${tree}/build/${preset}" --prefix "${dir}" --strip)
    if(what STREQUAL "wasi")
        file(RENAME "${dir}/bin/tolva-hello.wasm" "${out}/${name}-wasi.wasm")
        list(APPEND released ${name}-wasi.wasm)
        continue()
    endif()
    if(NOT what MATCHES "^linux-")
        message(FATAL_ERROR "release: the preset ${preset} releases '${what}', "
            "which is neither linux-ARCH nor wasi")
    endif()
    file(COPY "${tree}/README.md" "${tree}/LICENSE" "${tree}/NEWS" DESTINATION "${dir}")
    file(STRINGS "${tree}/build/${preset}/CMakeCache.txt" libc REGEX "^TOLVA_HELLO_LIBC:")
    if(libc MATCHES "=musl$")
        configure_file(/usr/share/doc/musl/copyright "${dir}/LICENSE.musl" COPYONLY)
    else()
        message(FATAL_ERROR "release: ${preset} is not built on musl, whose "
            "licence is the only one that the static archives carry")
    endif()
    archive(${name}-${what}.tar.gz "${work}/install" ${name}-${what})
    list(LENGTH row fields)
    if(fields GREATER 2)
        list(GET row 2 platform)
        list(APPEND platforms "${platform}=${dir}/bin/tolva-hello")
    endif()
endforeach()

# The OCI image: one platform for each static program, built by buildah in
# a store of its own, pushed as an OCI layout and archived as the rest are
# (buildah's oci-archive stamps its members with the time of writing).
if(platforms)
    message(STATUS "release: building the OCI image")
    list(JOIN platforms "|" platforms)
    run(${CMAKE_COMMAND} -DOUT=${work}/oci -DSTORE=${work}/buildah
        -DVERSION=${version} -DCOMMIT=${commit} -DEPOCH=${epoch}
        -DPLATFORMS=${platforms} -P "${CMAKE_CURRENT_LIST_DIR}/oci.cmake")
    entries_of("${work}/oci" layout)
    archive(${name}-oci.tar "${work}/oci" ${layout})
endif()

# What a verifier needs to make the same bytes: the commit, the time and the
# toolchain.
function(version_of var)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE text
        RESULT_VARIABLE status)
    string(REGEX MATCH "[^\n]*" line "${text}")
    if(NOT status EQUAL 0 OR NOT line)
        set(line "not found")
    endif()
    set(${var} "${line}" PARENT_SCOPE)
endfunction()
function(package_of var package)
    # One line for each architecture that has it installed, all alike.
    execute_process(COMMAND dpkg-query -W -f "\${Version}\n" ${package}
        OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE status)
    string(REGEX MATCH "[^\n]*" text "${text}")
    if(NOT status EQUAL 0 OR NOT text)
        set(text "not installed")
    endif()
    set(${var} "${package} ${text}" PARENT_SCOPE)
endfunction()
version_of(cmake_v ${CMAKE_COMMAND} --version)
version_of(ninja_v ninja --version)
version_of(gcc_v g++ --version)
version_of(clang_v clang++ --version)
version_of(binutils_v ld --version)
version_of(wine_v wine --version)
version_of(buildah_v buildah --version)
package_of(mingw_p mingw-w64-common)
package_of(gcc_mingw_p gcc-mingw-w64-base)
package_of(musl_p musl-dev)
package_of(glibc_p libc6-dev)
package_of(wasi_p wasi-libc)
version_of(arch dpkg --print-architecture)
file(WRITE "${out}/${name}.buildinfo" "\
Source: tolva-hello
Version: ${version}
Commit: ${commit}
Source-Date-Epoch: ${epoch}
Build-Architecture: ${arch}
CMake: ${cmake_v}
Ninja: ${ninja_v}
GCC: ${gcc_v}
Clang: ${clang_v}
Binutils: ${binutils_v}
MinGW-w64: ${mingw_p}, ${gcc_mingw_p}
musl: ${musl_p}
glibc: ${glibc_p}
wasi-libc: ${wasi_p}
Wine: ${wine_v}
Buildah: ${buildah_v}
")
list(APPEND released ${name}.buildinfo)

# Nothing more and nothing less than what was made, then the checksums.
entries_of("${out}" present)
list(SORT released)
if(NOT present STREQUAL released)
    message(FATAL_ERROR "release: ${out} holds '${present}', not '${released}'")
endif()
list(JOIN released "|" files)
run(${CMAKE_COMMAND} -DDIR=${out} -DFILES=${files}
    -P "${CMAKE_CURRENT_LIST_DIR}/checksums.cmake")
file(REMOVE_RECURSE "${work}")

file(READ "${out}/SHA256SUMS" sums)
message(STATUS "release: written to ${out}:\n${sums}")
