# SPDX-License-Identifier: MIT
#
# The release's last step: SHA256SUMS of the release's files, in the
# format that `sha256sum -c` reads, and where TOLVA_HELLO_SIGNING_KEY
# names a GnuPG key, SHA256SUMS.asc, a detached, armoured signature of it.
#
#   cmake -DDIR=FOLDER -DFILES=NAME|NAME... -P cmake/checksums.cmake
#
# Every one of FILES must be there; the release calls it with the list of
# all it has made.
cmake_minimum_required(VERSION 3.25)

if(NOT DIR OR NOT FILES)
    message(FATAL_ERROR "usage: cmake -DDIR=FOLDER -DFILES=NAME|... -P checksums.cmake")
endif()
set(sums "")
string(REPLACE "|" ";" FILES "${FILES}")
list(SORT FILES)
foreach(file IN LISTS FILES)
    if(NOT EXISTS "${DIR}/${file}")
        message(FATAL_ERROR "release: ${file} is missing from ${DIR}")
    endif()
    file(SHA256 "${DIR}/${file}" hash)
    string(APPEND sums "${hash}  ${file}\n")
endforeach()
file(WRITE "${DIR}/SHA256SUMS" "${sums}")

set(key "$ENV{TOLVA_HELLO_SIGNING_KEY}")
if(key)
    find_program(GPG gpg)
    if(NOT GPG)
        message(FATAL_ERROR "release: TOLVA_HELLO_SIGNING_KEY is set, but "
            "there is no gpg to sign with (Debian: gnupg)")
    endif()
    execute_process(
        COMMAND ${GPG} --batch --yes --armor --detach-sign --local-user ${key}
            --output SHA256SUMS.asc SHA256SUMS
        WORKING_DIRECTORY "${DIR}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "release: gpg could not sign SHA256SUMS with ${key}")
    endif()
endif()
