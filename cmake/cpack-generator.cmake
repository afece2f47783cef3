# SPDX-License-Identifier: MIT
#
# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): the program
# and the component of files that this generator's format expects, in one
# package.
set(CPACK_COMPONENTS_ALL program)
if(CPACK_GENERATOR STREQUAL "DEB")
    list(APPEND CPACK_COMPONENTS_ALL deb)
elseif(CPACK_GENERATOR STREQUAL "RPM")
    list(APPEND CPACK_COMPONENTS_ALL rpm)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
    list(APPEND CPACK_COMPONENTS_ALL zip)
    # One folder, as the archive holds without components.
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    # A zip stores local time: the same SOURCE_DATE_EPOCH gives the same
    # bytes in every time zone only in one, UTC.
    set(ENV{TZ} UTC0)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
