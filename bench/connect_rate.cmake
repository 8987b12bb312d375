# The connect rate: a plain program that bench/connect_rate.sh runs against a live vrexodbcd and a
# private PostgreSQL, through the driver manager (it links only that and the wire client).
if(TARGET vrex_wireclient)
  find_package(Threads REQUIRED)
  add_executable(bench_connect_rate ${CMAKE_CURRENT_SOURCE_DIR}/connect_rate.cpp)
  target_link_libraries(bench_connect_rate PRIVATE odbc vrex_wireclient Threads::Threads)
endif()
