# The ODBC scan: plain programs (one key=value line each, no Google Benchmark main) that
# bench/odbc_scan.sh runs against a live zvdbsrv and vrexodbcd. bench_odbc_scan links the driver
# manager only, as an application does, and counts the process's heap allocations; the engine's
# own scan links the engine; the floor links the driver's own module.
add_executable(bench_odbc_data ${CMAKE_CURRENT_SOURCE_DIR}/odbc_data.cpp)
add_executable(bench_odbc_scan ${CMAKE_CURRENT_SOURCE_DIR}/odbc_scan.cpp ${CMAKE_CURRENT_SOURCE_DIR}/alloc_count.cpp)
target_link_libraries(bench_odbc_scan PRIVATE odbc)
if(TARGET vrex_engine)
  add_executable(bench_odbc_engine_scan ${CMAKE_CURRENT_SOURCE_DIR}/odbc_engine_scan.cpp)
  target_include_directories(bench_odbc_engine_scan PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(bench_odbc_engine_scan PRIVATE vrex_engine)
endif()
if(TARGET vrex_driver)
  add_executable(bench_odbc_wire_scan ${CMAKE_CURRENT_SOURCE_DIR}/odbc_wire_scan.cpp)
  target_include_directories(bench_odbc_wire_scan PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(bench_odbc_wire_scan PRIVATE vrex_driver vrex_level_odbc3)
endif()
