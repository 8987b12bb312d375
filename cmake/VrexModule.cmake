# Helpers that keep each module's CMakeLists.txt to a line or two.

# vrex_add_module(<name> [DEPS <targets>...] [SYSTEM_LIBS <libs>...])
# Builds every .cpp/.c below the current folder into the static library vrex_<name>. Headers are
# included from src/ ("common/gdebug.h"); tools/ folders are on the path as well.
function(vrex_add_module name)
  cmake_parse_arguments(M "" "" "DEPS;SYSTEM_LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(srcs)
    add_library(vrex_${name} STATIC ${srcs})
    target_include_directories(vrex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(vrex_${name} PUBLIC ${M_DEPS} ${M_SYSTEM_LIBS})
  else()
    add_library(vrex_${name} INTERFACE)
    target_include_directories(vrex_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
    target_link_libraries(vrex_${name} INTERFACE ${M_DEPS} ${M_SYSTEM_LIBS})
  endif()
endfunction()

# vrex_add_test(<module> DEPS <targets>...)
# One GoogleTest binary per module folder under tests/: every .cpp in tests/<module>/ (recursively)
# becomes test_<module>. Tests are discovered when ctest runs, not at build time.
function(vrex_add_test module)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${module} ${srcs})
  target_include_directories(test_${module} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools
                             ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${module} PRIVATE ${T_DEPS} vrex_testsupport GTest::gtest GTest::gtest_main
                        GTest::gmock)
  target_compile_definitions(test_${module} PRIVATE
    VREX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VREX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(test_${module} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# vrex_add_bench(<name> DEPS <targets>...): bench/<name>.cpp becomes bench_<name>.
function(vrex_add_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
