# The version a build takes from git: only from a work tree whose top level is
# the source folder. Run with -DGIT=<git> -DSOURCE_DIR=<project> -DWORK=<scratch>.
include(${SOURCE_DIR}/cmake/GitVersion.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/outer/unpacked/src" "${WORK}/plain")

function(run)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GIT_CONFIG_NOSYSTEM=1 HOME=${WORK}
      GIT_AUTHOR_DATE=2024-03-05T23:30:00+00:00 GIT_COMMITTER_DATE=2024-03-05T23:30:00+00:00
      ${GIT} -c user.name=t -c user.email=t@example.invalid -c init.defaultBranch=main ${ARGN}
    WORKING_DIRECTORY "${WORK}/outer" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
endfunction()

# A work tree with two commits, a source archive unpacked below it.
run(init -q .)
file(WRITE "${WORK}/outer/a.txt" "a")
run(add a.txt)
run(commit -q -m one)
file(WRITE "${WORK}/outer/b.txt" "b")
run(add b.txt)
run(commit -q -m two)
file(WRITE "${WORK}/outer/unpacked/src/CMakeLists.txt" "")
file(CREATE_LINK "${WORK}/outer" "${WORK}/link-to-outer" SYMBOLIC)

function(expect folder suffix)
  evrin_git_version("${GIT}" "${folder}" v)
  if(NOT "${v_SUFFIX}" MATCHES "${suffix}")
    message(SEND_ERROR "${folder}: version part \"${v_SUFFIX}\", expected to match \"${suffix}\"")
  endif()
  if(v_SUFFIX AND NOT v_DAY STREQUAL "20240305")
    message(SEND_ERROR "${folder}: day \"${v_DAY}\"")
  endif()
  if(v_SUFFIX AND NOT IS_DIRECTORY "${v_GIT_DIR}")
    message(SEND_ERROR "${folder}: git folder \"${v_GIT_DIR}\"")
  endif()
endfunction()

# The work tree's top, also reached through a link: the last commit's day
# (UTC), the count of commits and the commit.
expect("${WORK}/outer" "^20240305\\.2\\.g[0-9a-f]+$")
expect("${WORK}/link-to-outer" "^20240305\\.2\\.g[0-9a-f]+$")
# Below the top (a source archive unpacked there) and outside any work tree: nothing.
expect("${WORK}/outer/unpacked/src" "^$")
expect("${WORK}/outer/unpacked" "^$")
expect("${WORK}/plain" "^$")
