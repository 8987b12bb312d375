# The RAW file of a report against the driver's own fetch: both in this process, through the ODBC 3
# driver library the report engine links (never the driver manager).
vrex_add_bench(report_export DEPS vrex_report vrex_testprocess)
if(TARGET bench_report_export)
  target_include_directories(bench_report_export PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(TARGET vrexodbcd AND TARGET zvdbsrv)
    add_dependencies(bench_report_export vrexodbcd zvdbsrv)
  endif()
endif()
