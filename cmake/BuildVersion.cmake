# The version and the day of this build, for the package, the About box and
# the release date of the metainfo, changelog and manual page. Two builds of
# one PROJECT_VERSION must differ for apt, and the later must be the newer:
#   git:            <PROJECT_VERSION>+<YYYYMMDD>.<commits>.g<commit>  (the day of the last commit, UTC;
#                   only where the source folder is the work tree's top, see GitVersion.cmake)
#   source archive: <PROJECT_VERSION>+<YYYYMMDD>  (SOURCE_DATE_EPOCH's day where set, else today's)
# The day shown is that day, or EVRIN_RELEASE_DATE where that is later.
# A distributor may give both: -DEVRIN_BUILD_VERSION=... -DEVRIN_BUILD_DATE=YYYY-MM-DD.
# Sets EVRIN_PACKAGE_VERSION and EVRIN_PACKAGE_DATE, and writes
# <build>/generated/evrin_buildversion.h.
set(EVRIN_BUILD_VERSION "" CACHE STRING "The package version (empty: from git, or the day for a source archive)")
set(EVRIN_BUILD_DATE "" CACHE STRING "The release day shown, YYYY-MM-DD (empty: from git or the day)")

include(${CMAKE_CURRENT_LIST_DIR}/GitVersion.cmake)
set(_day "")
set(_suffix "")
find_package(Git QUIET)
if(GIT_FOUND)
  evrin_git_version("${GIT_EXECUTABLE}" "${CMAKE_SOURCE_DIR}" _git)
  if(_git_SUFFIX)
    set(_day ${_git_DAY})
    set(_suffix ${_git_SUFFIX})
    # A new commit or another checkout configures again.
    foreach(_f HEAD logs/HEAD)
      if(EXISTS "${_git_GIT_DIR}/${_f}")
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_git_GIT_DIR}/${_f}")
      endif()
    endforeach()
  endif()
endif()
if(NOT _day)
  # Honours SOURCE_DATE_EPOCH.
  string(TIMESTAMP _day "%Y%m%d" UTC)
  set(_suffix ${_day})
endif()

if(EVRIN_BUILD_VERSION)
  set(EVRIN_PACKAGE_VERSION ${EVRIN_BUILD_VERSION})
else()
  set(EVRIN_PACKAGE_VERSION "${PROJECT_VERSION}+${_suffix}")
endif()
# A Debian version: digits first, then only these characters.
if(NOT EVRIN_PACKAGE_VERSION MATCHES "^[0-9][A-Za-z0-9.+~]*$")
  message(FATAL_ERROR "EVRIN_BUILD_VERSION is no package version: ${EVRIN_PACKAGE_VERSION}")
endif()

if(EVRIN_BUILD_DATE)
  set(EVRIN_PACKAGE_DATE ${EVRIN_BUILD_DATE})
else()
  string(REGEX REPLACE "^(....)(..)(..)$" "\\1-\\2-\\3" EVRIN_PACKAGE_DATE ${_day})
  if(EVRIN_RELEASE_DATE STRGREATER EVRIN_PACKAGE_DATE)
    set(EVRIN_PACKAGE_DATE ${EVRIN_RELEASE_DATE})
  endif()
endif()
message(STATUS "Evrin-Viewer ${EVRIN_PACKAGE_VERSION}, of ${EVRIN_PACKAGE_DATE}")

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/evrin_buildversion.h CONTENT
"#pragma once
// Written by cmake/BuildVersion.cmake.
#define EVRIN_PACKAGE_VERSION \"@EVRIN_PACKAGE_VERSION@\"
#define EVRIN_PACKAGE_DATE \"@EVRIN_PACKAGE_DATE@\"
" @ONLY)
