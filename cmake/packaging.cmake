# Packages: `cpack --preset deb` for Debian and its kin, `cpack --preset
# windows-zip` for Windows. Both hold what `cmake --install` installs, the
# program stripped. With SOURCE_DATE_EPOCH set, CPack stamps every member
# with that time, so two builds of one tree give the same package.
set(CPACK_PACKAGE_CONTACT "tolva-hello developers <tolva-hello@example.org>"
    CACHE STRING "Who answers for the packages (their Maintainer)")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "write a greeting and a sum to standard output")
set(CPACK_PACKAGE_DESCRIPTION [=[
The command writes two lines to its standard output, a greeting and a line
of three numbers whose third is the sum of the first two, and exits with
status 0. It ignores its arguments, never reads its standard input and
never writes to its standard error. When the standard output cannot take
the two lines, as on a full disk, it exits with status 1.]=])
set(CPACK_STRIP_FILES ON)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
