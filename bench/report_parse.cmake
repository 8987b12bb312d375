vrex_add_bench(report_parse DEPS vrex_report)
