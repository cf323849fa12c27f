# The version parts a git work tree gives a build of `source_dir`: sets
# <prefix>_DAY (YYYYMMDD of the last commit, UTC), <prefix>_SUFFIX
# (<day>.<commits>.g<commit>) and <prefix>_GIT_DIR in the caller, or leaves
# them empty. Only a work tree whose top level is source_dir itself counts:
# a source archive unpacked inside another work tree (a home kept in git, a
# packaging repository) must not take that repository's commits.
function(evrin_git_version git source_dir prefix)
  set(${prefix}_DAY "" PARENT_SCOPE)
  set(${prefix}_SUFFIX "" PARENT_SCOPE)
  set(${prefix}_GIT_DIR "" PARENT_SCOPE)
  execute_process(COMMAND ${git} rev-parse --show-toplevel --absolute-git-dir
    WORKING_DIRECTORY "${source_dir}" OUTPUT_VARIABLE _out RESULT_VARIABLE _rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    return()
  endif()
  string(REPLACE "\n" ";" _lines "${_out}")
  list(LENGTH _lines _count)
  if(NOT _count EQUAL 2)
    return()
  endif()
  list(GET _lines 0 _top)
  list(GET _lines 1 _git_dir)
  get_filename_component(_top "${_top}" REALPATH)
  get_filename_component(_source "${source_dir}" REALPATH)
  if(NOT _top STREQUAL _source OR NOT IS_DIRECTORY "${_git_dir}")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
      ${git} log -1 --format=%cd --date=format-local:%Y%m%d HEAD
    WORKING_DIRECTORY "${source_dir}" OUTPUT_VARIABLE _day OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${git} rev-list --count HEAD
    WORKING_DIRECTORY "${source_dir}" OUTPUT_VARIABLE _commits OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${git} rev-parse --short=7 HEAD
    WORKING_DIRECTORY "${source_dir}" OUTPUT_VARIABLE _hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_day MATCHES "^[0-9]+$" AND _commits MATCHES "^[0-9]+$" AND _hash MATCHES "^[0-9a-f]+$")
    set(${prefix}_DAY "${_day}" PARENT_SCOPE)
    set(${prefix}_SUFFIX "${_day}.${_commits}.g${_hash}" PARENT_SCOPE)
    set(${prefix}_GIT_DIR "${_git_dir}" PARENT_SCOPE)
  endif()
endfunction()
