# Makes the whole release into build/release/, reproducibly:
#
#   cmake -P cmake/release.cmake
#
# run at the root of the tree. It writes
#
#   tolva-hello-VERSION.tar.gz              the source: the files that the
#                                           project tracks, under one folder
#   tolva-hello_VERSION_amd64.deb           as `cpack --preset deb` makes it
#   tolva-hello-VERSION-win32.zip           as `cpack --preset windows-zip`
#   tolva-hello-VERSION-win64.zip           as `cpack --preset windows-zip-x64`
#   tolva-hello-VERSION-linux-ARCH.tar.gz   the static program of each Linux
#                                           target, its manual page and the
#                                           README
#   SHA256SUMS                              for `sha256sum -c`
#
# Everything but the source is built from the source tarball, unpacked, so
# that the tarball is known to be whole. Every time in every archive is
# SOURCE_DATE_EPOCH: from the environment, else the time of the last commit
# (which every clone shares), else the newest file of the tree. The tar
# archives hold their members sorted by name, owned by 0:0, with modes 644
# and 755; gzip writes no name or time. The same commit thus gives the same
# bytes in any folder, at any time.
cmake_minimum_required(VERSION 3.25)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(out ${root}/build/release)
set(work ${root}/build/release-work)

# run(COMMAND...): runs one command, which must succeed.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "release: '${command}' failed (${status})")
    endif()
endfunction()

file(READ ${root}/CMakeLists.txt top)
if(NOT top MATCHES "project\\(tolva-hello[ \t\r\n]+VERSION ([0-9.]+)")
    message(FATAL_ERROR "release: no project(VERSION) in CMakeLists.txt")
endif()
set(version ${CMAKE_MATCH_1})
set(name tolva-hello-${version})

find_program(GIT git)
set(clone NO)
if(GIT AND EXISTS ${root}/.git)
    set(clone YES)
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
elseif(clone)
    execute_process(COMMAND ${GIT} -C ${root} log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
else()
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${root}/*)
    set(epoch 0)
    foreach(file IN LISTS files)
        if(NOT file MATCHES "^${root}/build/")
            file(TIMESTAMP ${file} time "%s" UTC)
            if(time GREATER epoch)
                set(epoch ${time})
            endif()
        endif()
    endforeach()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "release: SOURCE_DATE_EPOCH '${epoch}' is not a time")
endif()
# The builds and CPack read it too.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
message(STATUS "release: ${name}, SOURCE_DATE_EPOCH=${epoch}")

file(REMOVE_RECURSE ${out} ${work})
file(MAKE_DIRECTORY ${out} ${work}/source/${name})

# archive(FILE DIR MEMBER): FILE.tar.gz of DIR/MEMBER, normalised.
function(archive file dir member)
    run(tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
        --mtime=@${epoch} --mode=u+rwX,go=rX -C ${dir} -cf ${work}/${file}.tar
        ${member})
    run(gzip -9n ${work}/${file}.tar)
    file(RENAME ${work}/${file}.tar.gz ${out}/${file}.tar.gz)
endfunction()

# The source: what git tracks at HEAD in a clone, else the tree as it is
# (an unpacked tarball) without its build folder.
if(clone)
    execute_process(COMMAND ${GIT} -C ${root} status --porcelain
        OUTPUT_VARIABLE changes)
    if(changes)
        message(WARNING "release: the tree has changes that are not "
            "committed; the release is of the last commit, without them.")
    endif()
    execute_process(
        COMMAND ${GIT} -C ${root} archive --format=tar HEAD
        COMMAND tar -xf -
        WORKING_DIRECTORY ${work}/source/${name}
        RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
        message(FATAL_ERROR "release: git archive | tar failed (${statuses})")
    endif()
else()
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    list(REMOVE_ITEM entries build)
    foreach(entry IN LISTS entries)
        file(COPY ${root}/${entry} DESTINATION ${work}/source/${name})
    endforeach()
endif()
archive(${name} ${work}/source ${name})

# Everything else from the tarball, unpacked.
run(tar -xzf ${out}/${name}.tar.gz -C ${work})
set(tree ${work}/${name})

# build(PRESET): configures and builds one preset of the unpacked tree,
# without the tests.
function(build preset)
    message(STATUS "release: building ${preset}")
    run(${CMAKE_COMMAND} -E chdir ${tree} ${CMAKE_COMMAND} --preset ${preset}
        -DBUILD_TESTING=OFF)
    run(${CMAKE_COMMAND} --build ${tree}/build/${preset})
endfunction()

# The packages, as their presets make them.
foreach(pair native:deb windows-x86:windows-zip windows-x64:windows-zip-x64)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 preset)
    list(GET pair 1 package)
    build(${preset})
    run(${CMAKE_COMMAND} -E chdir ${tree} cpack --preset ${package})
    file(GLOB made ${tree}/build/${preset}/*.deb ${tree}/build/${preset}/*.zip)
    file(COPY ${made} DESTINATION ${out})
endforeach()

# The static program of each Linux target, installed stripped, with the
# README beside it.
foreach(pair static:x86_64 static-aarch64:aarch64 static-armhf:armhf
        static-riscv64:riscv64 static-s390x:s390x static-i686:i686)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 preset)
    list(GET pair 1 arch)
    build(${preset})
    set(dir ${name}-linux-${arch})
    run(${CMAKE_COMMAND} --install ${tree}/build/${preset}
        --prefix ${work}/static/${dir} --strip)
    file(COPY ${tree}/README.md DESTINATION ${work}/static/${dir})
    archive(${dir} ${work}/static ${dir})
endforeach()

# The checksums, in the format that sha256sum -c reads.
file(GLOB files RELATIVE ${out} ${out}/*)
list(SORT files)
set(sums "")
foreach(file IN LISTS files)
    file(SHA256 ${out}/${file} hash)
    string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE ${out}/SHA256SUMS "${sums}")
file(REMOVE_RECURSE ${work})

message(STATUS "release: written to ${out}:\n${sums}")
