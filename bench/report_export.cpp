// A RAW file (delimited text) of 100,000 rows and eight columns written by a script through the
// report engine, against the same SELECT fetched through the driver with SQLBindCol and SQLFetch
// alone (every column bound as text). Both run in this process through the ODBC 3 driver library
// the report engine links, against vrexodbcd and zvdbsrv on loopback. The goal: the file is written
// at 0.6 or more of the driver's rows per second ("raw/driver").
//
// Run from a Release build: build/rel/bench/bench_report_export. vrexodbcd and zvdbsrv are taken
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

double g_driver_rate = 0;

void BM_DriverFetch(benchmark::State& state) {
    driver_fetch(state, &g_driver_rate);
}

void BM_ReportRaw(benchmark::State& state) {
    if (!connect_report_engine(state))
        return;
    vrex_test::TempDir out("vrex-bench-raw");
    const std::string path = out.file("big.txt");
    const std::string script = std::string("REPORT ") + kBigQuery + " INTO ASCII FILE '" + path + "';";
    // Once before timing: the file must hold a line for every row, the first ones whole.
    if (run_report_script(script) != 0)
        return skip_report(state, report_failure_text());
    std::string text = vrex_test::read_file(path);
    if (static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) != kBigRecords ||
        text.rfind("1,1,1,\"name 1\",0.50,3,\"f1\",1\n2,", 0) != 0)
        return skip_report(state, "the file is not the table: " + text.substr(0, 80));
    time_report_script(state, script, g_driver_rate, "raw/driver");
}

BENCHMARK(BM_DriverFetch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
