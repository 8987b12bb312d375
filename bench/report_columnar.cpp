// A columnar report of 100,000 rows and eight columns written to /dev/null, against the same
// SELECT fetched through the driver with SQLBindCol and SQLFetch alone (every column bound as
// text, as the report needs it). Both run in this process through the ODBC 3 driver library the
// report engine links, against vrexodbcd and zvdbsrv on loopback. The goal: the report reaches 0.5
// or more of the driver's rows per second ("report/driver").
//
// Run from a Release build: build/rel/bench/bench_report_columnar. vrexodbcd and zvdbsrv are taken
// from the same build unless VREXODBCD and ZVDBSRV name them.
//
// Threads: the benchmark's one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "big_table.h"
#include "report/mgmt/engine.h"
#include "report_stack.h"
#include "support/temp_dir.h"

namespace {

// One page of any length, wide enough for the eight columns side by side.
const std::string kReportShape = " LENGTH = 0 WIDTH = 200;";
const std::string kReport = std::string("REPORT ") + kBigQuery + " INTO FILE '/dev/null'" + kReportShape;

double g_driver_rate = 0;

void BM_DriverFetch(benchmark::State& state) {
    driver_fetch(state, &g_driver_rate);
}

void BM_ReportColumnar(benchmark::State& state) {
    if (!connect_report_engine(state))
        return;
    // Once into a file, to see that the report has a line for every row before timing it.
    vrex_test::TempDir out("vrex-bench-report");
    if (run_report_script(std::string("REPORT ") + kBigQuery + " INTO FILE '" + out.file("report.txt") + "'" +
                          kReportShape) != 0)
        return skip_report(state, report_failure_text());
    std::string text = vrex_test::read_file(out.file("report.txt"));
    if (static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) < kBigRecords)
        return skip_report(state, "the report has fewer lines than rows");
    time_report_script(state, kReport, g_driver_rate, "report/driver");
}

BENCHMARK(BM_DriverFetch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportColumnar)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
