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
    # A zip stores local time: the same SOURCE_DATE_EPOCH gives the same
    # bytes in every time zone only in one, UTC.
    set(ENV{TZ} UTC0)
endif()
set(CPACK_${CPACK_GENERATOR}_COMPONENT_INSTALL ON)
