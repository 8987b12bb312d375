vrex_add_bench(server_fetch DEPS vrex_engine vrex_wireclient vrex_testprocess)
if(TARGET bench_server_fetch AND TARGET vrexodbcd)
  add_dependencies(bench_server_fetch vrexodbcd zvdbsrv)
endif()
