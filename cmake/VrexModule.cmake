# Helpers that keep each module's CMakeLists.txt to a line or two.

include(${CMAKE_CURRENT_LIST_DIR}/GTestSuites.cmake)

# vrex_unity_batches(<target> <sources>): compiles the target's files in batches of VREX_UNITY_BATCH
# (VREX_UNITY); the files VREX_UNITY_APART names (paths from the project's root) compile on their
# own, since their file-local names clash with a neighbour's.
function(vrex_unity_batches target srcs)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VREX_UNITY_BATCH})
  # In a batch every file after the first reads to the compiler as a header, which makes it warn of
  # classes with a member or base from the file's anonymous namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(f IN LISTS VREX_UNITY_APART)
    if(${PROJECT_SOURCE_DIR}/${f} IN_LIST srcs)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${f} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# vrex_add_module(<name> [DEPS <targets>...] [SYSTEM_LIBS <libs>...] [EXCLUDE <regex>...]
#                 [GRAMMARS <file.y>...])
# Builds every .cpp/.c below the current folder into the static library vrex_<name>. Headers are
# included from src/ ("common/gdebug.h"). Only a module under tools/ (the stand-in server) gets tools/
# on its include path too ("zvdbsrv/store.h"): product code never sees the tools.
# GRAMMARS names bison grammars (paths relative to the current folder); each is generated into the
# build folder as C++ (<stem>.cpp and <stem>.h under generated/, mirroring src/), compiled into the
# library and regenerated when the .y changes. Generated files are never part of the source tree;
# bison runs with -Wall -Werror (-Wno-other: a %expect-rr that guards an LALR grammar is not a fault);
# include a grammar's header as "<folder under src>/<stem>.h", e.g. "engine/parser/sql_grammar.h".
function(vrex_add_module name)
  cmake_parse_arguments(M "" "" "DEPS;SYSTEM_LIBS;EXCLUDE;GRAMMARS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  set(gen_root ${PROJECT_BINARY_DIR}/generated)
  foreach(grammar IN LISTS M_GRAMMARS)
    find_package(BISON 3.8 REQUIRED)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/${grammar})
    get_filename_component(rel_dir ${rel} DIRECTORY)
    get_filename_component(stem ${rel} NAME_WE)
    string(MAKE_C_IDENTIFIER ${rel} target_id)
    file(MAKE_DIRECTORY ${gen_root}/${rel_dir})
    bison_target(${target_id} ${CMAKE_CURRENT_SOURCE_DIR}/${grammar} ${gen_root}/${rel_dir}/${stem}.cpp
                 DEFINES_FILE ${gen_root}/${rel_dir}/${stem}.h COMPILE_FLAGS "-Wall -Werror -Wno-other")
    list(APPEND srcs ${BISON_${target_id}_OUTPUT_SOURCE})
  endforeach()
  set(inc ${PROJECT_SOURCE_DIR}/src)
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/tools/")
    list(APPEND inc ${PROJECT_SOURCE_DIR}/tools)
  endif()
  if(srcs)
    add_library(vrex_${name} STATIC ${srcs})
    target_include_directories(vrex_${name} PUBLIC ${inc})
    if(M_GRAMMARS)
      target_include_directories(vrex_${name} PUBLIC ${gen_root})
    endif()
    target_link_libraries(vrex_${name} PUBLIC ${M_DEPS} ${M_SYSTEM_LIBS})
    # Every module library, for the linking test's look at how each was compiled.
    set_property(GLOBAL APPEND PROPERTY VREX_MODULE_LIBRARIES vrex_${name})
    if(VREX_UNITY)
      vrex_unity_batches(vrex_${name} "${srcs}")
      foreach(grammar IN LISTS M_GRAMMARS)
        set_source_files_properties(${BISON_${target_id}_OUTPUT_SOURCE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endforeach()
    endif()
  else()
    add_library(vrex_${name} INTERFACE)
    target_include_directories(vrex_${name} INTERFACE ${inc})
    target_link_libraries(vrex_${name} INTERFACE ${M_DEPS} ${M_SYSTEM_LIBS})
  endif()
endfunction()

# vrex_add_test(<module> DEPS <targets>... [EXCLUDE <files>...] [EXCLUDE_REGEX <regex>...]
#               [ISOLATE <suite regex>...])
# One GoogleTest binary per module folder under tests/: every .cpp in tests/<module>/ (recursively)
# becomes test_<module>. Tests are listed when ctest runs, not at build time, and run one suite per
# process (cmake/GTestSuites.cmake); the suites that ISOLATE matches run one test per process. A parameterised
# case is named by its name generator (tests/support/param_name.h), never by the printed bytes of
# its parameter, so test names are the same in every build. EXCLUDE names
# files of the folder (relative paths) that belong to a program of their own, not to the tests;
# EXCLUDE_REGEX leaves out the files whose paths match (tests a drivers-only build cannot run).
function(vrex_add_test module)
  cmake_parse_arguments(T "" "" "DEPS;EXCLUDE;EXCLUDE_REGEX;ISOLATE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(f IN LISTS T_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  foreach(ex IN LISTS T_EXCLUDE_REGEX)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${module} ${srcs})
  target_include_directories(test_${module} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools
                             ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${module} PRIVATE ${T_DEPS} vrex_testsupport GTest::gtest GTest::gtest_main
                        GTest::gmock)
  # GCC 12 at -O2/-O3 reports string concatenation and vector inserts in test code as overlapping or
  # out-of-bounds copies (false positives fixed in GCC 13); product code keeps every warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(test_${module} PRIVATE -Wno-restrict -Wno-array-bounds)
  endif()
  target_compile_definitions(test_${module} PRIVATE
    VREX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VREX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(VREX_UNITY)
    vrex_unity_batches(test_${module} "${srcs}")
  endif()
  vrex_gtest_suites(test_${module} ISOLATE ${T_ISOLATE} LEAVE_OUT ${VREX_TESTS_LEFT_OUT})
endfunction()

# vrex_add_bench(<name> DEPS <targets>...): bench/<name>.cpp becomes bench_<name>.
function(vrex_add_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
