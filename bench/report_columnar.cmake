# The columnar report against the driver's own fetch: both in this process, through the ODBC 3
# driver library the report engine links (never the driver manager).
vrex_add_bench(report_columnar DEPS vrex_report vrex_testprocess)
if(TARGET bench_report_columnar)
  target_include_directories(bench_report_columnar PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(TARGET vrexodbcd AND TARGET zvdbsrv)
    add_dependencies(bench_report_columnar vrexodbcd zvdbsrv)
  endif()
endif()
