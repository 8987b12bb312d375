# The ODBC scan: plain programs (one key=value line each, no Google Benchmark main) that
# bench/odbc_scan.sh runs against a live zvdbsrv and vrexodbcd. bench_odbc_scan links the driver
# manager only, as an application does; the floor links the driver's own module.
add_executable(bench_odbc_data ${CMAKE_CURRENT_SOURCE_DIR}/odbc_data.cpp)
add_executable(bench_odbc_scan ${CMAKE_CURRENT_SOURCE_DIR}/odbc_scan.cpp)
target_link_libraries(bench_odbc_scan PRIVATE odbc)
# Its operator new is exported, so the driver's allocations are counted too.
set_target_properties(bench_odbc_scan PROPERTIES ENABLE_EXPORTS ON)
if(TARGET vrex_driver)
  add_executable(bench_odbc_wire_scan ${CMAKE_CURRENT_SOURCE_DIR}/odbc_wire_scan.cpp)
  target_include_directories(bench_odbc_wire_scan PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(bench_odbc_wire_scan PRIVATE vrex_driver vrex_level_odbc3)
endif()
