# SPDX-License-Identifier: MIT
#
# The OCI image of the static programs, for the release: FROM scratch, one
# platform for each program, each holding that program at /tolva-hello,
# owned by 0:0 with mode 755, as the entrypoint, and beside it the notices
# that its archive carries (the project's licence as /LICENSE, musl's as
# /LICENSE.musl), 0:0 and 644; run as nobody (65534:65534), with no
# environment and the OCI labels of the project. buildah builds it without
# a daemon, in a store of its own, at SOURCE_DATE_EPOCH, and pushes the
# manifest list as an OCI layout:
#
#   cmake -DOUT=LAYOUT -DSTORE=DIR -DVERSION=V -DCOMMIT=ID -DEPOCH=T
#         -DPLATFORMS=OS/ARCH[/VARIANT]=PROGRAM|...
#         -DNOTICES=NAME=FILE|... -P cmake/oci.cmake
#
# The layout's index names the image tolva-hello:VERSION. STORE is removed
# at the end.
cmake_minimum_required(VERSION 3.25)

find_program(BUILDAH buildah)
if(NOT BUILDAH)
    message(FATAL_ERROR "release: the OCI image needs buildah (Debian: buildah)")
endif()
set(buildah ${BUILDAH} --root ${STORE}/root --runroot ${STORE}/run --storage-driver vfs)
set(ENV{BUILDAH_ISOLATION} chroot)

function(buildah)
    execute_process(COMMAND ${buildah} ${ARGN} OUTPUT_VARIABLE output
        RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "release: 'buildah ${command}' failed (${status})")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)
set(image tolva-hello:${VERSION})

file(REMOVE_RECURSE ${STORE} ${OUT})
buildah(manifest create ${image})
string(REPLACE "|" ";" platforms "${PLATFORMS}")
string(REPLACE "|" ";" notices "${NOTICES}")
if(NOT platforms OR NOT notices)
    message(FATAL_ERROR "release: the image needs PLATFORMS and NOTICES")
endif()
foreach(entry IN LISTS platforms)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
    set(platform ${CMAKE_MATCH_1})
    set(program ${CMAKE_MATCH_2})
    string(REPLACE "/" ";" parts ${platform})
    list(GET parts 0 os)
    list(GET parts 1 arch)
    set(variant "")
    list(LENGTH parts n)
    if(n GREATER 2)
        list(GET parts 2 variant)
        set(variant --variant ${variant})
    endif()
    buildah(from --arch ${arch} --os ${os} ${variant} scratch)
    set(container ${output})
    buildah(copy --chmod 755 --chown 0:0 ${container} ${program} /tolva-hello)
    foreach(notice IN LISTS notices)
        string(REGEX MATCH "^([^=]+)=(.*)$" _ "${notice}")
        buildah(copy --chmod 644 --chown 0:0 ${container} ${CMAKE_MATCH_2}
            /${CMAKE_MATCH_1})
    endforeach()
    buildah(config --arch ${arch} --os ${os} ${variant}
        --entrypoint "[\"/tolva-hello\"]" --user 65534:65534
        --created-by "tolva-hello ${VERSION}, static, for ${platform}"
        --label org.opencontainers.image.title=tolva-hello
        "--label=org.opencontainers.image.description=Writes a greeting and a sum to standard output"
        --label org.opencontainers.image.version=${VERSION}
        --label org.opencontainers.image.licenses=MIT
        --label org.opencontainers.image.revision=${COMMIT}
        --label org.opencontainers.image.created=${created}
        ${container})
    buildah(commit --identity-label=false --timestamp ${EPOCH} --rm
        --manifest ${image} ${container})
endforeach()
buildah(manifest push --all --quiet ${image} oci:${OUT}:${image})
file(REMOVE_RECURSE ${STORE})
