# CTest entries for a GoogleTest program, one per group of tests of a suite
# rather than one per test. Every entry is a process of its own: under the
# sanitizers a process takes about a second to start and end (the shadow
# memory, Qt's start-up, the leak check over the heap at exit), which over
# hundreds of tests was most of the run.
#
# A suite runs in one process when it has at most EVRIN_TEST_GROUP_SIZE tests;
# a larger one is cut into parts of about the same size, named "Suite#1",
# "Suite#2", ... The tests of a suite that matches the HEAVY regular
# expression get a process each ("Suite.Test"), so that they run side by
# side, and are started first, each counting as two of ctest's parallel jobs.
# The tests of a suite that matches the SLOW regular expression (a few tests
# of many seconds each, on one thread) get a process each too and are started
# right after the heavy ones: in a group, or started last, one of them alone
# outlasted the rest of the run. The tests of a suite that matches the SERIAL
# regular expression run alone, after the rest: they wait on another process
# (a window manager under Xvfb) that a loaded machine starves. A failing test is named in the group's output
# ("[  FAILED  ] Suite.Test"). One test alone:
#   tests/test_<folder> --gtest_filter=Suite.Test
#
# The tests are listed when ctest starts (after the program was built), like
# gtest_discover_tests(... DISCOVERY_MODE PRE_TEST).

if(NOT DEFINED EVRIN_GROUPS_PROGRAM)

  set(EVRIN_TEST_GROUP_SIZE 4 CACHE STRING "Most tests of one suite that run in one ctest entry")
  set(_evrin_test_groups_script ${CMAKE_CURRENT_LIST_FILE})

  # evrin_add_test_groups(<target> PROPERTIES <text> [HEAVY <regex>] [SLOW <regex>] [SERIAL <regex>])
  # <text> is what follows PROPERTIES in set_tests_properties, as one bracket
  # argument, e.g. [=[ENVIRONMENT "A=1;B=2" TIMEOUT 300]=]; each <regex>
  # matches whole suite names.
  function(evrin_add_test_groups target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROPERTIES;HEAVY;SLOW;SERIAL" "")
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups")
    string(CONCAT content
      "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
      "  if(NOT EXISTS \"${base}_tests.cmake\" OR\n"
      "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
      "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"${_evrin_test_groups_script}\" OR\n"
      "     NOT \"${base}_tests.cmake\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
      "    set(EVRIN_GROUPS_PROGRAM [==[$<TARGET_FILE:${target}>]==])\n"
      "    set(EVRIN_GROUPS_CMAKE [==[${CMAKE_COMMAND}]==])\n"
      "    set(EVRIN_GROUPS_OUT [==[${base}_tests.cmake]==])\n"
      "    set(EVRIN_GROUPS_SIZE ${EVRIN_TEST_GROUP_SIZE})\n"
      "    set(EVRIN_GROUPS_HEAVY [==[${arg_HEAVY}]==])\n"
      "    set(EVRIN_GROUPS_SLOW [==[${arg_SLOW}]==])\n"
      "    set(EVRIN_GROUPS_SERIAL [==[${arg_SERIAL}]==])\n"
      "    set(EVRIN_GROUPS_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
      "    set(EVRIN_GROUPS_PROPERTIES [==[${arg_PROPERTIES}]==])\n"
      "    include([==[${_evrin_test_groups_script}]==])\n"
      "  endif()\n"
      "  include(\"${base}_tests.cmake\")\n"
      "else()\n"
      "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
      "endif()\n")
    file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
  endfunction()

else()

  # Included by ctest: lists the program's tests and writes the entries.
  # A listing is no test: no leak check at its end (the offscreen platform's
  # screen is never freed).
  set(asan_options "$ENV{ASAN_OPTIONS}")
  if(NOT asan_options STREQUAL "")
    string(APPEND asan_options ":")
  endif()
  execute_process(COMMAND "${EVRIN_GROUPS_CMAKE}" -E env "ASAN_OPTIONS=${asan_options}detect_leaks=0"
                          "${EVRIN_GROUPS_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${EVRIN_GROUPS_WORKDIR}" TIMEOUT 60
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${EVRIN_GROUPS_PROGRAM} failed (${rc}):\n${listing}\n${listing_errors}")
  endif()

  # Suites in their order, each with its tests.
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(tests_${suite} "")
    elseif(line MATCHES "^  +([^ ]+)$" AND NOT suite STREQUAL "")
      list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(out "")
  foreach(suite IN LISTS suites)
    list(LENGTH tests_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    set(heavy FALSE)
    set(slow FALSE)
    if(NOT EVRIN_GROUPS_HEAVY STREQUAL "" AND suite MATCHES "^(${EVRIN_GROUPS_HEAVY})$")
      set(heavy TRUE)
    elseif(NOT EVRIN_GROUPS_SLOW STREQUAL "" AND suite MATCHES "^(${EVRIN_GROUPS_SLOW})$")
      set(slow TRUE)
    endif()
    set(serial FALSE)
    if(NOT EVRIN_GROUPS_SERIAL STREQUAL "" AND suite MATCHES "^(${EVRIN_GROUPS_SERIAL})$")
      set(serial TRUE)
    endif()
    set(names "")
    if(heavy OR slow)
      set(k 0)
      foreach(t IN LISTS tests_${suite})
        list(APPEND names "${suite}.${t}")
        set(filter_${k} "${suite}.${t}")
        math(EXPR k "${k} + 1")
      endforeach()
    else()
      math(EXPR parts "(${count} + ${EVRIN_GROUPS_SIZE} - 1) / ${EVRIN_GROUPS_SIZE}")
      if(parts EQUAL 1)
        set(names "${suite}")
        set(filter_0 "${suite}.*")
      else()
        # Parts of about equal size, in the suite's order.
        set(first 0)
        foreach(p RANGE 1 ${parts})
          math(EXPR end "${count} * ${p} / ${parts}")
          math(EXPR last "${end} - 1")
          set(filter "")
          foreach(i RANGE ${first} ${last})
            list(GET tests_${suite} ${i} t)
            string(APPEND filter ":${suite}.${t}")
          endforeach()
          math(EXPR k "${p} - 1")
          string(SUBSTRING "${filter}" 1 -1 filter_${k})
          list(APPEND names "${suite}#${p}")
          set(first ${end})
        endforeach()
      endif()
    endif()
    set(k 0)
    foreach(name IN LISTS names)
      string(APPEND out "add_test([==[${name}]==] [==[${EVRIN_GROUPS_PROGRAM}]==] [==[--gtest_filter=${filter_${k}}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${EVRIN_GROUPS_WORKDIR}]==] "
        "${EVRIN_GROUPS_PROPERTIES})\n"
        # Skipped when every test skipped and none failed (the test main says so).
        "set_tests_properties([==[${name}]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[EVRIN: every test of this run was skipped]==])\n")
      if(heavy)
        # Started first when ctest has no times of its own yet; two slots of
        # ctest -j each, since most of them keep a pool of threads busy.
        string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES COST 100 PROCESSORS 2)\n")
      elseif(slow)
        string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES COST 50)\n")
      endif()
      if(serial)
        string(APPEND out "set_tests_properties([==[${name}]==] PROPERTIES RUN_SERIAL TRUE COST -1)\n")
      endif()
      math(EXPR k "${k} + 1")
    endforeach()
  endforeach()
  file(WRITE "${EVRIN_GROUPS_OUT}" "${out}")

endif()
