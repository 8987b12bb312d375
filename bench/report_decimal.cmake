vrex_add_bench(report_decimal DEPS vrex_report)
