# Registers a GoogleTest program's tests with CTest one suite at a time: each suite runs in one
# process of its own (--gtest_filter=<suite>.*), named by the suite ("LoginGuard",
# "BulkAndSingle/LiveFetch"). Starting a sanitized test program costs about a third of a CPU-second,
# which across three thousand tests started one by one was a large part of what the test run cost;
# a suite shares its program start and still runs apart from every other suite. A suite whose tests
# cannot share a process (in-process servers, the driver manager's process-wide view of its files)
# matches a regular expression of ISOLATE and gets one CTest test per test
# ("ListenerInProcess.ServesSessionsOneAfterTheOther").
# The tests named in LEAVE_OUT ("Suite.Test") are not run at all.
#
# Included by CMakeLists (vrex_gtest_suites) it writes the CTest include file; run by CTest in
# script mode (-P) before the tests, it lists the program's tests and writes the add_test lines,
# again only when the program or the include file is newer than the list.

# vrex_gtest_suites(<target> [ISOLATE <regex>...] [LEAVE_OUT <suite.test>...] [TIMEOUT <seconds>])
function(vrex_gtest_suites target)
  cmake_parse_arguments(G "" "TIMEOUT" "ISOLATE;LEAVE_OUT" ${ARGN})
  if(NOT G_TIMEOUT)
    set(G_TIMEOUT 1200)
  endif()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(emulator "")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  file(GENERATE OUTPUT ${base}_suites_include.cmake CONTENT
"set(VREX_GTS_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(VREX_GTS_OUTPUT [==[${base}_suites.cmake]==])
if(NOT EXISTS \"\${VREX_GTS_PROGRAM}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
  return()
endif()
if(NOT EXISTS \"\${VREX_GTS_OUTPUT}\" OR \"\${VREX_GTS_PROGRAM}\" IS_NEWER_THAN \"\${VREX_GTS_OUTPUT}\"
   OR \"\${CMAKE_CURRENT_LIST_FILE}\" IS_NEWER_THAN \"\${VREX_GTS_OUTPUT}\")
  execute_process(COMMAND \"${CMAKE_COMMAND}\"
    \"-DVREX_GTS_PROGRAM=\${VREX_GTS_PROGRAM}\" \"-DVREX_GTS_OUTPUT=\${VREX_GTS_OUTPUT}\"
    -D [==[VREX_GTS_EMULATOR=${emulator}]==] -D [==[VREX_GTS_ISOLATE=${G_ISOLATE}]==]
    -D [==[VREX_GTS_LEAVE_OUT=${G_LEAVE_OUT}]==]
    -D [==[VREX_GTS_TIMEOUT=${G_TIMEOUT}]==] -D [==[VREX_GTS_DIR=${CMAKE_CURRENT_BINARY_DIR}]==]
    -P [==[${CMAKE_CURRENT_FUNCTION_LIST_FILE}]==]
    RESULT_VARIABLE _vrex_gts_result)
  if(NOT _vrex_gts_result EQUAL 0)
    add_test([==[${target}_LIST_FAILED]==] [==[${target}_LIST_FAILED]==])
    return()
  endif()
endif()
include(\"\${VREX_GTS_OUTPUT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_suites_include.cmake)
endfunction()

# Script mode: list the program's tests and write one add_test per suite (or per test of an
# isolated suite). A suite's cost is its number of tests, so that on a first run, without timings,
# CTest still starts the large suites first.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VREX_GTS_PROGRAM)
  cmake_policy(VERSION 3.25)
  execute_process(COMMAND ${VREX_GTS_EMULATOR} "${VREX_GTS_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${VREX_GTS_DIR}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                  RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${VREX_GTS_PROGRAM} --gtest_list_tests failed (${result}): ${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
      set(tests_${suite} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND suite)
      set(test "${CMAKE_MATCH_1}")
      if(NOT "${suite}.${test}" IN_LIST VREX_GTS_LEAVE_OUT)
        math(EXPR count_${suite} "${count_${suite}} + 1")
        list(APPEND tests_${suite} "${test}")
      endif()
    endif()
  endforeach()
  set(emulator "")
  foreach(word IN LISTS VREX_GTS_EMULATOR)
    string(APPEND emulator " [==[${word}]==]")
  endforeach()
  set(out "")
  foreach(suite IN LISTS suites)
    if(count_${suite} EQUAL 0)
      continue()
    endif()
    set(isolated FALSE)
    foreach(pattern IN LISTS VREX_GTS_ISOLATE)
      if(suite MATCHES "${pattern}")
        set(isolated TRUE)
      endif()
    endforeach()
    if(isolated)
      set(names "")
      foreach(test IN LISTS tests_${suite})
        list(APPEND names "${suite}.${test}")
      endforeach()
      set(cost 1)
    else()
      set(names "${suite}")
      set(cost ${count_${suite}})
    endif()
    foreach(name IN LISTS names)
      if(name STREQUAL suite)
        set(filter "${suite}.*")
        set(sep "-")
        foreach(left IN LISTS VREX_GTS_LEAVE_OUT)
          if(left MATCHES "^(.*)\\.[^.]*$" AND CMAKE_MATCH_1 STREQUAL suite)
            string(APPEND filter "${sep}${left}")
            set(sep ":")
          endif()
        endforeach()
      else()
        set(filter "${name}")
      endif()
      # A single test that skipped itself is reported as skipped; a suite passes when none of its
      # tests fails (the skip expression would win over a failure, so a suite has none).
      set(skip "")
      if(NOT name STREQUAL suite)
        set(skip " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] 1 test,]==]")
      endif()
      string(APPEND out
        "add_test([==[${name}]==]${emulator} [==[${VREX_GTS_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${VREX_GTS_DIR}]==]"
        " TIMEOUT ${VREX_GTS_TIMEOUT} COST ${cost}${skip})\n")
    endforeach()
  endforeach()
  file(WRITE "${VREX_GTS_OUTPUT}" "${out}")
endif()
