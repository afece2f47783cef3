# SPDX-License-Identifier: MIT
#
# Packages: `cpack --preset deb` and `cpack --preset rpm` for the
# distributions, `cpack --preset windows-zip` (and windows-zip-x64) for
# Windows. Each holds the stripped program as `cmake --install` installs it
# (component "program"), and beside it what its format expects of a
# package, from a component of its own that a plain install leaves out:
#
#   deb  /usr/share/doc/tolva-hello/copyright, machine-readable (DEP-5),
#        and NEWS, which is written as a Debian changelog, as changelog.gz
#   rpm  the licence, as the %license of /usr/share/licenses/tolva-hello;
#        and NEWS's entries as its %changelog (rpm_changelog)
#   zip  README.txt, written for Windows (windows/README.txt), LICENSE.txt,
#        NEWS.txt, and the notices of the MinGW-w64 runtime and of libgcc,
#        which are linked into the program, as LICENSE.mingw-w64.txt and
#        LICENSE.libgcc.txt
#
# With SOURCE_DATE_EPOCH set, every member and the package itself carry
# that time, so two builds of one tree give the same package.
# What the packages say of the project is ABOUT's (CMakeLists.txt reads it);
# the contact is only its default.
set(CPACK_PACKAGE_CONTACT "${TOLVA_HELLO_CONTACT}"
    CACHE STRING "Who answers for the packages (their Maintainer)")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://example.org/tolva-hello"
    CACHE STRING "Where the project lives (the packages' Homepage and URL)")
set(CPACK_PACKAGE_VENDOR "${TOLVA_HELLO_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TOLVA_HELLO_SUMMARY_LOWER}")
set(CPACK_PACKAGE_DESCRIPTION "${TOLVA_HELLO_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-generator.cmake)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
endif()

# The files of each package's own component, made at configure time.
set(package_files ${PROJECT_BINARY_DIR}/package)
set(licence_text ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${licence_text} ${PROJECT_SOURCE_DIR}/NEWS)
# NEWS, compressed as Debian compresses its documents: no name, no time.
function(gzip_of source target)
    execute_process(COMMAND gzip -9n -c ${source} OUTPUT_FILE ${target}
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip could not compress ${source} (${status})")
    endif()
endfunction()

# rpm_changelog(NEWS FILE): FILE holds the entries of NEWS, a Debian
# changelog, as an .rpm's %changelog, newest first as in NEWS. Each entry's
# heading has the day, the name and the version-release of its trailer and
# heading; each item is a "- " line, its further lines indented by two.
# A "%" is doubled, as rpm expands macros there. A line of another form
# fails the configure, naming it.
function(rpm_changelog news file)
    file(READ ${news} text)
    # The text as a list of lines, with its ";", "[" and "]" kept apart
    # from the list's own.
    string(ASCII 1 semicolon)
    string(ASCII 2 open)
    string(ASCII 3 close)
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "${open}" text "${text}")
    string(REPLACE "]" "${close}" text "${text}")
    string(REPLACE "%" "%%" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(changelog "")
    set(items "")
    set(version "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
            set(version ${CMAKE_MATCH_1})
        elseif(line MATCHES "^  \\* (.*)$")
            string(APPEND items "- ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^    (.*)$")
            string(APPEND items "  ${CMAKE_MATCH_1}\n")
        elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
            if(version STREQUAL "" OR items STREQUAL "")
                message(FATAL_ERROR "${news}: an entry without a heading or items ends at \"${line}\"")
            endif()
            string(APPEND changelog "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} "
                "${CMAKE_MATCH_5} ${CMAKE_MATCH_1} - ${version}-${CPACK_RPM_PACKAGE_RELEASE}\n"
                "${items}\n")
            set(version "")
            set(items "")
        elseif(NOT line STREQUAL "")
            message(FATAL_ERROR "${news}: a line that is not of a Debian changelog: \"${line}\"")
        endif()
    endforeach()
    if(changelog STREQUAL "" OR NOT version STREQUAL "")
        message(FATAL_ERROR "${news}: no entry, or one without its trailer")
    endif()
    string(REPLACE "${semicolon}" ";" changelog "${changelog}")
    string(REPLACE "${open}" "[" changelog "${changelog}")
    string(REPLACE "${close}" "]" changelog "${changelog}")
    write_changed(${file} "${changelog}")
endfunction()

# Their folders 755, as the program's (CMakeLists.txt).
folder_modes(notes deb rpm zip)
list(APPEND install_folders . ${CMAKE_INSTALL_DOCDIR}
    ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME})
if(WIN32)
    # Named as CPack names a Windows package, for the Windows that runs its
    # program, and given here because its README names it.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(CPACK_SYSTEM_NAME win64)
    else()
        set(CPACK_SYSTEM_NAME win32)
    endif()
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
    # The README for Windows, with the version and the names of this zip
    # and of the project filled in; the licence and NEWS; and the notices of
    # what the program carries of MinGW-w64's runtime and of libgcc
    # (tests/notices.sh holds them to the link). Each is a .txt, which
    # Windows opens, with Windows' line ends: the tree keeps LF.
    set(TOLVA_HELLO_WINDOWS_README ${package_files}/zip/README.txt)
    foreach(file windows/README.txt LICENSE NEWS windows/LICENSE.mingw-w64
            windows/LICENSE.libgcc)
        set(source ${PROJECT_SOURCE_DIR}/${file})
        get_filename_component(base ${file} NAME)
        if(NOT base MATCHES "\\.txt$")
            string(APPEND base .txt)
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
        file(READ ${source} text)
        if(file STREQUAL "windows/README.txt")
            string(CONFIGURE "${text}" text @ONLY)
        endif()
        string(REPLACE "\n" "\r\n" text "${text}")
        file(WRITE ${package_files}/zip/${base} "${text}")
        install(FILES ${package_files}/zip/${base} DESTINATION .
            COMPONENT zip EXCLUDE_FROM_ALL)
    endforeach()
else()
    # Debian: the machine-readable copyright file, the licence text in it
    # indented, its blank lines as " ."; and NEWS as the changelog.
    file(STRINGS ${licence_text} lines)
    set(licence "")
    set(started NO)
    foreach(line IN LISTS lines)
        if(line MATCHES "^Permission")
            set(started YES)
        endif()
        if(started AND line STREQUAL "")
            string(APPEND licence " .\n")
        elseif(started)
            string(APPEND licence " ${line}\n")
        endif()
    endforeach()
    write_changed(${package_files}/deb/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${TOLVA_HELLO_COPYRIGHT}
License: MIT

License: MIT
${licence}")
    gzip_of(${PROJECT_SOURCE_DIR}/NEWS ${package_files}/deb/changelog.gz)
    install(FILES ${package_files}/deb/copyright ${package_files}/deb/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
    install(FILES ${licence_text}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}
        COMPONENT rpm EXCLUDE_FROM_ALL)
endif()

folder_modes(mends deb rpm zip)

# Every folder 755, whatever the builder's umask, those that CPack makes
# too (CMake 3.19 on; before, the steps above alone).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-modes.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Installed-Size as dpkg counts it, not as the file system reports it.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-installed-size.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_SUMMARY "${TOLVA_HELLO_SUMMARY}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_RELEASE 1)
if(NOT WIN32)
    rpm_changelog(${PROJECT_SOURCE_DIR}/NEWS ${package_files}/rpm/changelog)
    set(CPACK_RPM_CHANGELOG_FILE ${package_files}/rpm/changelog)
endif()
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
# The licence file is marked as such, and the system's folders are not the
# package's own.
set(CPACK_RPM_INSTALL_WITH_EXEC ON)
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/man /usr/share/man/man1 /usr/share/licenses)
set(CPACK_RPM_USER_FILELIST
    "%license %{_datadir}/licenses/${PROJECT_NAME}/LICENSE")
# Reproducible: the build time and every file's time are
# SOURCE_DATE_EPOCH, and the build host is no machine's name.
string(CONFIGURE [=[
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible
%define packager ${CPACK_PACKAGE_CONTACT}
%define _build_id_links none]=] CPACK_RPM_SPEC_MORE_DEFINE)

include(CPack)
