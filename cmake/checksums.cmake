# SPDX-License-Identifier: MIT
#
# The release's checksums and their signature. Included by
# cmake/release.cmake, it gives the functions below; run as a script, it
# does what the release does with them, for a folder of files:
#
#   cmake -DDIR=FOLDER -DFILES=NAME|NAME... -DKEYS=FILE -DWORK=DIR
#         -P cmake/checksums.cmake
#
# writes FOLDER/SHA256SUMS, in the format that `sha256sum -c` reads, and
# where TOLVA_HELLO_SIGNING_KEY names a GnuPG key, SHA256SUMS.asc, a
# detached, armoured signature of it. A key must be one of those in KEYS,
# which users check the signature with, and gpg must be able to sign with
# it: both are checked before anything is written. WORK is a folder for
# GnuPG's files.
cmake_minimum_required(VERSION 3.25)

# signing_check(KEY KEYS HOME): the release can sign with KEY, whose public
# key KEYS holds, or fails saying why. HOME becomes a GnuPG home that
# knows only the keys of KEYS. Sets GPG to the gpg to sign with.
function(signing_check key keys home)
    find_program(path_gpg gpg NO_CACHE)
    if(NOT path_gpg)
        message(FATAL_ERROR "release: TOLVA_HELLO_SIGNING_KEY is set, but "
            "there is no gpg to sign with (Debian: gnupg)")
    endif()
    set(gpg ${path_gpg} --batch)
    if(NOT EXISTS "${keys}")
        message(FATAL_ERROR "release: there is no ${keys}, which must hold "
            "the public key of ${key}")
    endif()
    file(REMOVE_RECURSE "${home}")
    file(MAKE_DIRECTORY "${home}")
    file(CHMOD "${home}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(COMMAND ${gpg} --homedir "${home}" --import "${keys}"
        OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND ${gpg} --homedir "${home}" --with-colons --list-keys
        OUTPUT_VARIABLE published ERROR_QUIET)
    execute_process(COMMAND ${gpg} --with-colons --list-secret-keys ${key}
        OUTPUT_VARIABLE secret ERROR_QUIET RESULT_VARIABLE status)
    string(REGEX MATCHALL "\nfpr:+[0-9A-F]+:" published "\n${published}")
    string(REGEX MATCHALL "\nfpr:+[0-9A-F]+:" signing "\n${secret}")
    if(NOT status EQUAL 0 OR NOT signing)
        message(FATAL_ERROR "release: gpg has no secret key ${key} to sign with")
    endif()
    set(found NO)
    foreach(fingerprint IN LISTS signing)
        if(fingerprint IN_LIST published)
            set(found YES)
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "release: the key ${key} is not in ${keys}, so no "
            "user could check its signature: add its public key there first "
            "(doc/releasing.md)")
    endif()
    execute_process(COMMAND ${gpg} --local-user ${key} --armor --detach-sign
            --output "${home}/trial.asc" "${keys}"
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE why)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "release: gpg cannot sign with ${key} here (a "
            "passphrase with no agent to ask for it?):\n${why}")
    endif()
    set(GPG ${gpg} PARENT_SCOPE)
endfunction()

# write_checked(FILE TEXT): FILE holds TEXT, as read back, or the release
# fails: a full disk does not always fail a write of a few bytes.
function(write_checked file text)
    file(WRITE "${file}" "${text}")
    string(SHA256 want "${text}")
    file(SHA256 "${file}" got)
    if(NOT got STREQUAL want)
        message(FATAL_ERROR "release: ${file} could not be written whole (is the disk full?)")
    endif()
endfunction()

# write_sums(DIR FILE...): DIR/SHA256SUMS of the FILEs of DIR, read back.
function(write_sums dir)
    set(sums "")
    foreach(file IN LISTS ARGN)
        if(NOT EXISTS "${dir}/${file}")
            message(FATAL_ERROR "release: ${file} is missing from ${dir}")
        endif()
        file(SHA256 "${dir}/${file}" hash)
        string(APPEND sums "${hash}  ${file}\n")
    endforeach()
    write_checked("${dir}/SHA256SUMS" "${sums}")
endfunction()

# sign_sums(DIR KEY HOME): DIR/SHA256SUMS.asc, by KEY, which must check with
# the keys of KEYS alone, as signing_check left them in HOME.
function(sign_sums dir key home)
    execute_process(
        COMMAND ${GPG} --yes --armor --detach-sign --local-user ${key}
            --output SHA256SUMS.asc SHA256SUMS
        WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "release: gpg could not sign SHA256SUMS with ${key}")
    endif()
    execute_process(
        COMMAND ${GPG} --homedir "${home}" --verify SHA256SUMS.asc SHA256SUMS
        WORKING_DIRECTORY "${dir}" RESULT_VARIABLE status
        OUTPUT_QUIET ERROR_VARIABLE why)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "release: the signature does not check with the keys of KEYS:\n${why}")
    endif()
    # The agent of that home ends with it.
    execute_process(COMMAND gpgconf --homedir "${home}" --kill gpg-agent
        OUTPUT_QUIET ERROR_QUIET)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT DIR OR NOT FILES OR NOT KEYS OR NOT WORK)
        message(FATAL_ERROR "usage: cmake -DDIR=FOLDER -DFILES=NAME|... "
            "-DKEYS=FILE -DWORK=DIR -P checksums.cmake")
    endif()
    set(key "$ENV{TOLVA_HELLO_SIGNING_KEY}")
    if(key)
        signing_check(${key} "${KEYS}" "${WORK}/keys")
    endif()
    string(REPLACE "|" ";" FILES "${FILES}")
    list(SORT FILES)
    write_sums("${DIR}" ${FILES})
    if(key)
        sign_sums("${DIR}" ${key} "${WORK}/keys")
    endif()
endif()
