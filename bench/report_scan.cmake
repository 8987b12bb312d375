vrex_add_bench(report_scan DEPS vrex_report)
