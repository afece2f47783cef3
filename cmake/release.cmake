# SPDX-License-Identifier: MIT
#
# Makes the whole release into build/release/, reproducibly:
#
#   cmake -P cmake/release.cmake
#
# run at the root of a clone (or of the unpacked source tarball). It writes
#
#   tolva-hello-VERSION.tar.gz              the source: the commit's files,
#                                           byte for byte, under one folder,
#                                           and MANIFEST, which names the
#                                           commit and every file's mode
#                                           and SHA-256
#   the packages of CMakePresets.json       .deb, .rpm and the Windows .zips,
#                                           as `cpack --preset NAME` makes them
#   tolva-hello-VERSION-linux-ARCH.tar.gz   the static program of each Linux
#                                           target that the presets release,
#                                           its manual page, README.md,
#                                           LICENSE, NEWS and musl's notice
#   tolva-hello-VERSION-wasi.wasm           the WebAssembly module, and
#   tolva-hello-VERSION-wasi.mjs            the script that runs it under
#                                           Node
#   tolva-hello-VERSION-oci.tar             an OCI image of the static
#                                           programs, one platform each
#   tolva-hello-VERSION.buildinfo           the commit, SOURCE_DATE_EPOCH and
#                                           where it came from, and the
#                                           Debian packages that made the rest
#   KEYS                                    the public keys that may sign it
#   SHA256SUMS                              for `sha256sum -c`, and with
#                                           TOLVA_HELLO_SIGNING_KEY set to a
#                                           GnuPG key, SHA256SUMS.asc
#
# The release is of a commit. A clone gives its last commit, without any
# change that is not committed; an unpacked tarball is checked against its
# MANIFEST, and any file changed, added or missing stops the release.
# Everything but the source is built from the source tarball, unpacked in a
# work folder under TMPDIR, so that the tarball is known to be whole. Every
# step runs with umask 022, in UTC and the C locale, and packs as root or
# under fakeroot, so that the builder's settings reach no file; every time in
# every file is SOURCE_DATE_EPOCH: from the environment, else the time of
# the commit. The tar archives hold their members sorted by name, owned by
# 0:0, with modes 644 and 755; gzip writes no name or time. The same commit
# thus gives the same bytes in any folder, at any time, for any builder with
# the same Debian packages.
#
# Nothing looks like a release unless it is one: every tool it needs is
# checked before anything is built, every step's failure fails it, the
# files are made in build/release.new and checked there, and only then take
# the place of build/release. cmake/release-guard.sh runs the work: one
# release at a time in a tree, and one that fails or is stopped leaves the
# last complete release, or none, and no work folder.
cmake_minimum_required(VERSION 3.25)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(build "${root}/build")
set(out "${build}/release")
include("${CMAKE_CURRENT_LIST_DIR}/targets.cmake")
# write_checked, and the checksums and their signature.
include("${CMAKE_CURRENT_LIST_DIR}/checksums.cmake")
release_tools(tools)

# package_of(COMMAND VAR): the Debian package of one of the release's
# commands, as "release-tools" names it, or empty.
function(package_of command var)
    set(package "")
    foreach(row IN LISTS tools)
        if(row MATCHES "^${command} (.*)$")
            string(REPLACE "," ", " package "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${var} "${package}" PARENT_SCOPE)
endfunction()
# need(COMMAND VAR): the full path of one of the release's commands, or the
# release fails, naming its Debian package.
function(need command var)
    find_program(path_${command} ${command} NO_CACHE)
    if(NOT path_${command})
        package_of(${command} package)
        message(FATAL_ERROR "release: there is no ${command} on PATH (Debian: ${package})")
    endif()
    set(${var} "${path_${command}}" PARENT_SCOPE)
endfunction()

# As the builder runs it: the work runs under the guard, in a session of its
# own, which the guard ends should this cmake end first.
if(NOT DEFINED TOLVA_HELLO_RELEASE_WORK)
    need(bash bash)
    need(setpriv setpriv)
    need(flock flock)
    need(setsid setsid)
    file(MAKE_DIRECTORY "${build}")
    execute_process(
        COMMAND ${setpriv} --pdeathsig TERM -- ${bash}
            "${CMAKE_CURRENT_LIST_DIR}/release-guard.sh"
            "${root}" "${CMAKE_COMMAND}" "${CMAKE_CURRENT_LIST_FILE}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "release: no release was made")
    endif()
    return()
endif()

set(work "${TOLVA_HELLO_RELEASE_WORK}")
# rpm (~/.rpmdb) and rootless buildah (~/.config, ~/.local, its runtime
# folder) write where the builder's settings say: into folders of the
# work's own, that no setting of the builder's reaches and that go with it.
# gpg keeps the builder's keys.
if(NOT DEFINED ENV{GNUPGHOME})
    set(ENV{GNUPGHOME} "$ENV{HOME}/.gnupg")
endif()
foreach(dir home home/.config home/.local/share home/.cache run)
    file(MAKE_DIRECTORY "${work}/${dir}")
endforeach()
file(CHMOD "${work}/run" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} "${work}/home")
set(ENV{XDG_CONFIG_HOME} "${work}/home/.config")
set(ENV{XDG_DATA_HOME} "${work}/home/.local/share")
set(ENV{XDG_CACHE_HOME} "${work}/home/.cache")
set(ENV{XDG_RUNTIME_DIR} "${work}/run")
set(stage "${build}/release.new")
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
# escaped(PATH VAR): PATH with the characters that a glob reads escaped.
function(escaped path var)
    string(REGEX REPLACE "([][*?])" "[\\1]" path "${path}")
    set(${var} "${path}" PARENT_SCOPE)
endfunction()
# entries_of(DIR VAR [PATTERN]): the names in DIR that match the glob
# PATTERN (default *), whatever characters DIR's own path holds.
function(entries_of dir var)
    set(pattern "*")
    if(ARGC GREATER 2)
        set(pattern "${ARGV2}")
    endif()
    escaped("${dir}" escaped)
    file(GLOB names LIST_DIRECTORIES true RELATIVE "${dir}" "${escaped}/${pattern}")
    list(SORT names)
    set(${var} ${names} PARENT_SCOPE)
endfunction()
# copy_checked(FROM TO): TO is a copy of FROM, byte for byte, on whatever
# file systems the two are.
function(copy_checked from to)
    file(COPY_FILE "${from}" "${to}" RESULT status)
    if(status EQUAL 0)
        file(SHA256 "${from}" want)
        file(SHA256 "${to}" got)
    endif()
    if(NOT status EQUAL 0 OR NOT got STREQUAL want)
        message(FATAL_ERROR "release: ${from} could not be copied to ${to} whole (${status})")
    endif()
endfunction()

file(READ "${root}/CMakeLists.txt" top)
if(NOT top MATCHES "project\\(tolva-hello[ \t\r\n]+VERSION ([0-9.]+)")
    message(FATAL_ERROR "release: no project(VERSION) in CMakeLists.txt")
endif()
set(version ${CMAKE_MATCH_1})
set(name tolva-hello-${version})

# The commit and its time: from git in a clone, from MANIFEST in an unpacked
# tarball. A clone is released from git, never as the plain tree it also
# is: that would take .git and whatever is not committed along.
set(clone NO)
if(EXISTS "${root}/.git")
    set(clone YES)
    need(git path)
    # The commit's bytes, whatever the builder's own settings of git.
    set(git ${path} -C "${root}" -c core.autocrlf=false -c core.eol=lf
        -c core.attributesFile=/dev/null -c core.quotePath=false -c tar.umask=022)
    set(ENV{GIT_ATTR_NOSYSTEM} 1)
    output_of(commit ${git} rev-parse --verify HEAD^{commit})
    output_of(commit_epoch ${git} log -1 --format=%ct HEAD)
    set(epoch_from "the commit")
elseif(EXISTS "${root}/MANIFEST")
    file(STRINGS "${root}/MANIFEST" header REGEX "^[A-Z][-a-zA-Z]*: ")
    set(commit "")
    set(commit_epoch "")
    foreach(line IN LISTS header)
        if(line MATCHES "^Commit: ([0-9a-f]+)$")
            set(commit ${CMAKE_MATCH_1})
        elseif(line MATCHES "^Source-Date-Epoch: ([0-9]+)$")
            set(commit_epoch ${CMAKE_MATCH_1})
        endif()
    endforeach()
    if(NOT commit OR NOT commit_epoch)
        message(FATAL_ERROR "release: ${root}/MANIFEST names no Commit and Source-Date-Epoch")
    endif()
    set(epoch_from "the source's MANIFEST")
else()
    message(FATAL_ERROR "release: ${root} is neither a git clone nor an "
        "unpacked release tarball (no MANIFEST)")
endif()

set(epoch ${commit_epoch})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(epoch_from "the environment")
endif()
if(NOT epoch MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "release: SOURCE_DATE_EPOCH '${epoch}' is not a time")
endif()
# The builds, CPack and buildah read it too.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
message(STATUS "release: ${name} of ${commit}, SOURCE_DATE_EPOCH=${epoch} "
    "(from ${epoch_from})")

# Everything that the release needs, before anything is built: its own
# commands, and the Debian packages of every preset that it builds.
released(rows unreleased)
foreach(row IN LISTS unreleased)
    message(STATUS "release: not released here: ${row}")
endforeach()
# Each package preset's configure preset, as preset_of_PACKAGE.
presets_of(packagePresets packages)
set(presets "")
foreach(package IN LISTS packages)
    list(FIND packages ${package} i)
    string(JSON preset_of_${package} GET "${tolva_hello_presets}"
        packagePresets ${i} configurePreset)
    list(APPEND presets ${preset_of_${package}})
endforeach()
foreach(row IN LISTS rows)
    string(REGEX MATCH "^[^ ]+" preset "${row}")
    list(APPEND presets ${preset})
endforeach()
list(REMOVE_DUPLICATES presets)

# dpkg-query names a package of this machine's architecture with it where
# other architectures may have it installed too (musl-dev:amd64).
output_of(arch dpkg --print-architecture)
set(missing "")
foreach(preset IN LISTS presets)
    packages_of(${preset} debian wanted)
    foreach(package IN LISTS wanted)
        execute_process(
            COMMAND dpkg-query -W "-f=\${binary:Package} \${db:Status-Status}\n" ${package}
            OUTPUT_VARIABLE state ERROR_QUIET)
        string(REGEX REPLACE "([+.])" "\\\\\\1" pattern "${package}")
        if(NOT "\n${state}" MATCHES "\n${pattern}(:${arch})? installed\n")
            list(APPEND missing "${package} (for ${preset})")
        endif()
    endforeach()
endforeach()
output_of(uid id -u)
set(key "$ENV{TOLVA_HELLO_SIGNING_KEY}")
set(commands tar gzip dpkg-query buildah)
if(NOT uid STREQUAL "0")
    list(APPEND commands fakeroot)
endif()
foreach(command IN LISTS commands)
    find_program(path_${command} ${command} NO_CACHE)
    if(NOT path_${command})
        package_of(${command} package)
        list(APPEND missing "${package} (for ${command})")
    endif()
endforeach()
if(missing)
    list(REMOVE_DUPLICATES missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "release: these Debian packages are needed, and not "
        "installed here:\n  ${missing}")
endif()

# A builder who is not root packs as root would, under fakeroot.
set(as_root "")
if(NOT uid STREQUAL "0")
    set(as_root ${path_fakeroot})
endif()

# A signing key must be one of KEYS, which users check the signature with,
# and gpg must be able to sign with it here and now.
if(key)
    signing_check(${key} "${root}/KEYS" "${work}/keys")
endif()

file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}" "${work}/source/${name}")
set(released "")

# archive(FILE DIR MEMBER...): FILE of DIR/MEMBER..., normalised, into the
# staging folder; FILE is gzip-compressed where it ends in .gz. Only the
# executable bit of each file comes from the file system.
function(archive file dir)
    get_filename_component(tar "${file}" NAME_WLE)
    if(NOT file MATCHES "\\.gz$")
        set(tar "${file}")
    endif()
    run(tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
        --mtime=@${epoch} --mode=u+rwX,go=rX --hard-dereference
        -C "${dir}" -cf "${work}/${tar}" ${ARGN})
    if(file MATCHES "\\.gz$")
        run(gzip -9n "${work}/${tar}")
    endif()
    copy_checked("${work}/${file}" "${stage}/${file}")
    set(released ${released} ${file} PARENT_SCOPE)
endfunction()

# The source. In a clone, the commit's files as git archive writes them,
# checked against the commit itself: every file there, with its mode, and
# each of the bytes that git has for it. In an unpacked tarball, the files
# that its MANIFEST lists, checked against it.
set(source "${work}/source/${name}")
set(files "")
if(clone)
    execute_process(COMMAND ${git} status --porcelain
        OUTPUT_VARIABLE changes COMMAND_ERROR_IS_FATAL ANY)
    if(changes)
        message(WARNING "release: the tree has changes that are not "
            "committed; the release is of the last commit, without them.")
    endif()
    execute_process(
        COMMAND ${git} archive --format=tar ${commit}
        COMMAND sh -c "umask 022 && exec tar -xf -"
        WORKING_DIRECTORY "${source}"
        COMMAND_ERROR_IS_FATAL ANY)
    output_of(tree ${git} ls-tree -r --full-tree ${commit})
    string(REPLACE "\n" ";" tree "${tree}")
    set(ids "")
    set(executable "")
    foreach(entry IN LISTS tree)
        if(NOT entry MATCHES "^(100644|100755) blob ([0-9a-f]+)\t([^\"].*)$")
            message(FATAL_ERROR "release: the commit holds what the release "
                "takes only as a plain file: ${entry}")
        endif()
        list(APPEND files "${CMAKE_MATCH_3}")
        list(APPEND ids ${CMAKE_MATCH_2})
        if(CMAKE_MATCH_1 STREQUAL "100755")
            list(APPEND executable "${CMAKE_MATCH_3}")
        endif()
    endforeach()
    escaped("${source}" pattern)
    file(GLOB_RECURSE unpacked LIST_DIRECTORIES false RELATIVE "${source}" "${pattern}/*")
    list(SORT unpacked)
    set(sorted ${files})
    list(SORT sorted)
    if(NOT unpacked STREQUAL sorted)
        message(FATAL_ERROR "release: git archive gave other files than the "
            "commit holds:\n  ${unpacked}\nnot\n  ${sorted}")
    endif()
    list(TRANSFORM files PREPEND "${source}/" OUTPUT_VARIABLE paths)
    list(JOIN paths "\n" paths)
    write_checked("${work}/paths" "${paths}\n")
    execute_process(COMMAND ${git} hash-object --no-filters --stdin-paths
        INPUT_FILE "${work}/paths"
        OUTPUT_VARIABLE hashed OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" hashed "${hashed}")
    set(changed "")
    foreach(file id got IN ZIP_LISTS files ids hashed)
        if(NOT got STREQUAL id)
            list(APPEND changed "${file}")
        endif()
    endforeach()
    if(changed)
        message(FATAL_ERROR "release: git archive did not give the commit's "
            "bytes (the builder's git attributes?) of: ${changed}")
    endif()
else()
    # MANIFEST: a header, a blank line, and "MODE SHA256 PATH" a file.
    file(STRINGS "${root}/MANIFEST" listed REGEX "^(644|755) [0-9a-f]+ ")
    set(hashes "")
    foreach(line IN LISTS listed)
        string(REGEX MATCH "^(644|755) ([0-9a-f]+) (.*)$" _ "${line}")
        list(APPEND files "${CMAKE_MATCH_3}")
        list(APPEND hashes ${CMAKE_MATCH_2})
        set(mode_${CMAKE_MATCH_3} ${CMAKE_MATCH_1})
    endforeach()
    escaped("${root}" pattern)
    file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${root}" "${pattern}/*")
    list(FILTER present EXCLUDE REGEX "^(build/|MANIFEST$)")
    execute_process(
        COMMAND find . -path ./build -prune -o -type f -perm -u+x -print
        WORKING_DIRECTORY "${root}" OUTPUT_VARIABLE executable
        COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n./" ";" executable "\n${executable}")
    string(STRIP "${executable}" executable)
    set(problems "")
    foreach(file hash IN ZIP_LISTS files hashes)
        if(NOT EXISTS "${root}/${file}")
            list(APPEND problems "missing: ${file}")
            continue()
        endif()
        file(SHA256 "${root}/${file}" got)
        if(NOT got STREQUAL hash)
            list(APPEND problems "changed: ${file}")
        elseif(file IN_LIST executable AND NOT mode_${file} STREQUAL "755")
            list(APPEND problems "made executable: ${file}")
        elseif(NOT file IN_LIST executable AND mode_${file} STREQUAL "755")
            list(APPEND problems "no longer executable: ${file}")
        endif()
        list(REMOVE_ITEM present "${file}")
    endforeach()
    foreach(file IN LISTS present)
        list(APPEND problems "added: ${file}")
    endforeach()
    if(problems)
        list(JOIN problems "\n  " problems)
        message(FATAL_ERROR "release: ${root} is not the commit ${commit} that "
            "its MANIFEST lists, so it cannot be released as it:\n  ${problems}")
    endif()
    set(executable "")
    foreach(file IN LISTS files)
        get_filename_component(dir "${source}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${dir}")
        copy_checked("${root}/${file}" "${source}/${file}")
        if(mode_${file} STREQUAL "755")
            list(APPEND executable "${file}")
        endif()
    endforeach()
endif()

# Every file's mode is the commit's, whatever the umask or file system, and
# MANIFEST says what the tarball holds.
set(manifest "Source: tolva-hello\nVersion: ${version}\nCommit: ${commit}\n")
string(APPEND manifest "Source-Date-Epoch: ${epoch}\n\n")
set(sorted ${files})
list(SORT sorted)
foreach(file IN LISTS sorted)
    if(file IN_LIST executable)
        set(mode 755)
        file(CHMOD "${source}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE
            OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
        set(mode 644)
        file(CHMOD "${source}/${file}" PERMISSIONS OWNER_READ OWNER_WRITE
            GROUP_READ WORLD_READ)
    endif()
    file(SHA256 "${source}/${file}" hash)
    string(APPEND manifest "${mode} ${hash} ${file}\n")
endforeach()
write_checked("${source}/MANIFEST" "${manifest}")
foreach(file CMakeLists.txt main.cpp LICENSE KEYS)
    if(NOT EXISTS "${source}/${file}")
        message(FATAL_ERROR "release: the source lacks ${file}")
    endif()
endforeach()
archive(${name}.tar.gz "${work}/source" ${name})

# Everything else from the tarball, unpacked; and beside it KEYS, the keys
# that a user checks its signature with.
run(tar -xzf "${stage}/${name}.tar.gz" -C "${work}")
set(tree "${work}/${name}")
copy_checked("${tree}/KEYS" "${stage}/KEYS")
list(APPEND released KEYS)

# build(PRESET): configures and builds one preset of the unpacked tree,
# without the tests.
function(build preset)
    message(STATUS "release: building ${preset}")
    run(${CMAKE_COMMAND} -E chdir "${tree}" ${CMAKE_COMMAND} --preset ${preset}
        -DBUILD_TESTING=OFF)
    run(${CMAKE_COMMAND} --build "${tree}/build/${preset}")
endfunction()
set(builds "")

# The packages, as their presets make them: each into a folder of its own,
# which must then hold one package.
foreach(package IN LISTS packages)
    set(preset ${preset_of_${package}})
    if(NOT preset IN_LIST builds)
        build(${preset})
        list(APPEND builds ${preset})
    endif()
    set(dir "${work}/packages/${package}")
    run(${CMAKE_COMMAND} -E chdir "${tree}" ${as_root} cpack --preset ${package} -B "${dir}")
    entries_of("${dir}" made "*.*")
    list(LENGTH made n)
    if(NOT n EQUAL 1)
        message(FATAL_ERROR "release: cpack --preset ${package} made '${made}', not one package")
    endif()
    copy_checked("${dir}/${made}" "${stage}/${made}")
    list(APPEND released ${made})
endforeach()

# The static programs and the WebAssembly module, installed stripped; each
# static program with its documents and musl's notice, since musl is linked
# into it. The OCI image takes each static program with its platform. A
# static build that this machine could make only on glibc (no musl for its
# target here) stays out: the archives carry musl's licence alone.
set(platforms "")
set(musl_notices "")
foreach(row IN LISTS rows)
    string(REPLACE " " ";" row "${row}")
    list(GET row 0 preset)
    list(GET row 1 what)
    build(${preset})
    set(dir "${work}/install/${name}-${what}")
    run(${CMAKE_COMMAND} --install "${tree}/build/${preset}" --prefix "${dir}" --strip)
    if(what STREQUAL "wasi")
        list(APPEND builds ${preset})
        copy_checked("${dir}/bin/tolva-hello.wasm" "${stage}/${name}-wasi.wasm")
        copy_checked("${tree}/wasi/run.mjs" "${stage}/${name}-wasi.mjs")
        list(APPEND released ${name}-wasi.wasm ${name}-wasi.mjs)
        continue()
    endif()
    if(NOT what MATCHES "^linux-")
        message(FATAL_ERROR "release: the preset ${preset} releases '${what}', "
            "which is neither linux-ARCH nor wasi")
    endif()
    file(STRINGS "${tree}/build/${preset}/CMakeCache.txt" glibc
        REGEX "^TOLVA_HELLO_GLIBC:INTERNAL=1$")
    file(STRINGS "${tree}/build/${preset}/CMakeCache.txt" musl_notice
        REGEX "^TOLVA_HELLO_MUSL_NOTICE:")
    string(REGEX REPLACE "^[^=]*=" "" musl_notice "${musl_notice}")
    if(glibc OR NOT musl_notice)
        message(STATUS "release: ${preset} is built on glibc here, for want "
            "of a musl for its target: ${name}-${what} is left out")
        continue()
    endif()
    list(APPEND builds ${preset})
    foreach(file README.md LICENSE NEWS)
        copy_checked("${tree}/${file}" "${dir}/${file}")
    endforeach()
    copy_checked("${musl_notice}" "${dir}/LICENSE.musl")
    list(APPEND musl_notices "${musl_notice}")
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
list(REMOVE_DUPLICATES musl_notices)
list(LENGTH musl_notices n)
if(n GREATER 1)
    message(FATAL_ERROR "release: the static builds name more than one musl notice: ${musl_notices}")
endif()
if(platforms)
    message(STATUS "release: building the OCI image")
    list(JOIN platforms "|" platforms)
    run(${CMAKE_COMMAND} -DOUT=${work}/oci -DSTORE=${work}/buildah
        -DVERSION=${version} -DCOMMIT=${commit} -DEPOCH=${epoch}
        -DPLATFORMS=${platforms}
        "-DNOTICES=LICENSE=${tree}/LICENSE|LICENSE.musl=${musl_notices}"
        -P "${CMAKE_CURRENT_LIST_DIR}/oci.cmake")
    entries_of("${work}/oci" layout)
    archive(${name}-oci.tar "${work}/oci" ${layout})
endif()

# What a verifier needs to make the same bytes: the commit, the time and
# where it came from, and the Debian packages, with their versions, of
# every tool that wrote them and every file of a library or header that a
# build read. The versions come from the package database, not from the
# tools.
#
# owners_of(VAR PATH...): the packages that own PATHs, as dpkg-query -S
# names them; a path that no package owns is named itself. dpkg's database
# may name a file by its path from before /usr was merged (/bin/tar for
# /usr/bin/tar), so that is tried too.
function(owners_of var)
    set(owners "")
    set(pending "")
    foreach(path IN LISTS ARGN)
        file(REAL_PATH "${path}" real)
        list(APPEND pending "${real}")
        set(asked_${real} "${path}")
    endforeach()
    foreach(round 1 2)
        if(NOT pending)
            break()
        endif()
        execute_process(COMMAND dpkg-query -S ${pending} OUTPUT_VARIABLE found
            ERROR_QUIET)
        string(REPLACE "\n" ";" found "${found}")
        foreach(line IN LISTS found)
            # Where several own it (a package of several architectures),
            # this machine's own, or else the first by name.
            if(line MATCHES "^([^ ,]+(, [^ ,]+)*): (/.*)$")
                string(REPLACE ", " ";" by "${CMAKE_MATCH_1}")
                list(REMOVE_ITEM pending "${CMAKE_MATCH_3}")
                list(SORT by)
                list(GET by 0 owner)
                foreach(one IN LISTS by)
                    if(one MATCHES ":${arch}$")
                        set(owner ${one})
                    endif()
                endforeach()
                list(APPEND owners ${owner})
            endif()
        endforeach()
        set(aliases "")
        foreach(path IN LISTS pending)
            if(path MATCHES "^/usr(/(s?bin|lib[^/]*)/.*)$")
                set(alias "${CMAKE_MATCH_1}")
            elseif(path MATCHES "^/((s?bin|lib[^/]*)/.*)$")
                set(alias "/usr/${CMAKE_MATCH_1}")
            else()
                set(alias "${path}")
            endif()
            set(asked_${alias} "${asked_${path}}")
            list(APPEND aliases "${alias}")
        endforeach()
        set(pending ${aliases})
    endforeach()
    foreach(path IN LISTS pending)
        list(APPEND owners "${asked_${path}} (not from a package)")
    endforeach()
    list(REMOVE_DUPLICATES owners)
    set(${var} "${owners}" PARENT_SCOPE)
endfunction()

# git's output reaches no file unchecked: the source is compared with the
# commit, file by file, and packed by tar; nor does fakeroot's, which only
# makes a builder who is not root pack as root does.
set(paths "${CMAKE_COMMAND}" "${path_tar}" "${path_gzip}" "${path_buildah}"
    ${musl_notices})
foreach(tool dpkg-deb dpkg-shlibdeps rpmbuild)
    find_program(path_${tool} ${tool} NO_CACHE)
    if(path_${tool})
        list(APPEND paths "${path_${tool}}")
    endif()
endforeach()
# tool_path(NAME VAR): NAME's full path, where CMake has it by name alone.
function(tool_path name var)
    if(NOT IS_ABSOLUTE "${name}")
        find_program(found_${name} ${name} NO_CACHE)
        set(name "${found_${name}}")
    endif()
    set(${var} "${name}" PARENT_SCOPE)
endfunction()
foreach(preset IN LISTS builds)
    set(dir "${tree}/build/${preset}")
    # The tools, and the libraries that the compiler links by itself, as
    # CMake found them when it configured the build.
    file(GLOB found "${dir}/CMakeFiles/*/CMake*Compiler.cmake")
    set(libraries "")
    set(library_dirs "")
    foreach(file IN LISTS found)
        file(STRINGS "${file}" lines REGEX
            "^set\\(CMAKE_(CXX_COMPILER|AR|RANLIB|LINKER|RC_COMPILER|CXX_IMPLICIT_LINK_LIBRARIES|CXX_IMPLICIT_LINK_DIRECTORIES) \"")
        foreach(line IN LISTS lines)
            string(REGEX MATCH "^set\\(CMAKE_([A-Z_]+) \"(.*)\"\\)$" _ "${line}")
            if(CMAKE_MATCH_1 STREQUAL "CXX_IMPLICIT_LINK_LIBRARIES")
                set(libraries ${CMAKE_MATCH_2})
            elseif(CMAKE_MATCH_1 STREQUAL "CXX_IMPLICIT_LINK_DIRECTORIES")
                set(library_dirs ${CMAKE_MATCH_2})
            elseif(CMAKE_MATCH_2)
                tool_path("${CMAKE_MATCH_2}" tool)
                list(APPEND paths "${tool}")
            endif()
        endforeach()
    endforeach()
    foreach(library IN LISTS libraries)
        if(IS_ABSOLUTE "${library}")
            list(APPEND paths "${library}")
            continue()
        endif()
        # The first that the linker's search finds.
        set(first "")
        foreach(library_dir IN LISTS library_dirs)
            foreach(suffix .a .dll.a .so)
                if(NOT first AND EXISTS "${library_dir}/lib${library}${suffix}")
                    set(first "${library_dir}/lib${library}${suffix}")
                endif()
            endforeach()
        endforeach()
        list(APPEND paths ${first})
    endforeach()
    file(STRINGS "${dir}/CMakeCache.txt" cache REGEX "^CMAKE_(STRIP|MAKE_PROGRAM):[A-Z]+=.")
    foreach(line IN LISTS cache)
        string(REGEX REPLACE "^[^=]*=" "" tool "${line}")
        tool_path("${tool}" tool)
        list(APPEND paths "${tool}")
        if(line MATCHES "^CMAKE_MAKE_PROGRAM")
            set(ninja "${tool}")
        endif()
    endforeach()
    # The start files and libraries that the link names itself (musl's).
    file(STRINGS "${dir}/CMakeFiles/rules.ninja" rules REGEX "/usr/[^ ]+\\.[ao]( |$)")
    string(REGEX MATCHALL "/usr/[^ ;]+\\.[ao]" linked "${rules}")
    list(APPEND paths ${linked})
    # The headers that the compiler read.
    output_of(deps ${ninja} -C "${dir}" -t deps)
    string(REGEX MATCHALL "\n +/[^\n]+" headers "${deps}")
    foreach(header IN LISTS headers)
        string(STRIP "${header}" header)
        string(FIND "${header}" "${work}/" at)
        if(NOT at EQUAL 0)
            list(APPEND paths "${header}")
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES paths)
owners_of(owners ${paths})
# The packages that a preset names but whose files no step above shows:
# libraries that are only linked (wasi-libc's, the compiler's runtime).
foreach(preset IN LISTS builds)
    packages_of(${preset} debian named)
    list(APPEND owners ${named})
endforeach()
list(REMOVE_DUPLICATES owners)
set(known "")
set(unpackaged "")
foreach(owner IN LISTS owners)
    if(owner MATCHES " ")
        list(APPEND unpackaged "${owner}")
    else()
        list(APPEND known ${owner})
    endif()
endforeach()
output_of(versions dpkg-query -W "-f=\${binary:Package} (= \${Version})\n" ${known})
string(REPLACE "\n" ";" versions "${versions}")
list(APPEND versions ${unpackaged})
list(SORT versions)
list(REMOVE_DUPLICATES versions)
list(JOIN versions ",\n " depends)
set(distribution "")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release pretty REGEX "^PRETTY_NAME=")
    string(REGEX REPLACE "^PRETTY_NAME=\"?([^\"]*)\"?$" "\\1" distribution "${pretty}")
endif()
write_checked("${stage}/${name}.buildinfo" "\
Source: tolva-hello
Version: ${version}
Commit: ${commit}
Source-Date-Epoch: ${epoch}
Source-Date-Epoch-From: ${epoch_from}
Build-Distribution: ${distribution}
Build-Architecture: ${arch}
Installed-Build-Depends:
 ${depends}
")
list(APPEND released ${name}.buildinfo)

# Nothing more and nothing less than what was made, each file whole.
entries_of("${stage}" present)
list(SORT released)
if(NOT present STREQUAL released)
    message(FATAL_ERROR "release: ${stage} holds '${present}', not '${released}'")
endif()
foreach(file IN LISTS released)
    file(SIZE "${stage}/${file}" size)
    if(size EQUAL 0)
        message(FATAL_ERROR "release: ${file} is empty")
    endif()
    if(file MATCHES "\\.(tar|tar\\.gz|zip|deb|rpm)$")
        execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${stage}/${file}"
            OUTPUT_QUIET ERROR_VARIABLE why RESULT_VARIABLE status)
        if(NOT status EQUAL 0 OR why)
            message(FATAL_ERROR "release: ${file} cannot be read back whole: ${why}")
        endif()
    endif()
endforeach()

# The checksums, and their signature, which must check with KEYS alone.
write_sums("${stage}" ${released})
if(key)
    sign_sums("${stage}" ${key} "${work}/keys")
endif()
file(READ "${stage}/SHA256SUMS" sums)

# Only now does it take the place of the last release; the guard puts that
# back, should this end between the two renames.
if(EXISTS "${out}")
    file(RENAME "${out}" "${build}/release.old")
endif()
file(RENAME "${stage}" "${out}")
file(REMOVE_RECURSE "${build}/release.old" "${work}")
message(STATUS "release: written to ${out}:\n${sums}")
