// A grouped query through the whole engine against reading the same rows: over a 1,000,000-record
// set served by zvdbsrv on loopback, SELECT g, COUNT(*), SUM(v) ... GROUP BY g (1,000 and 100,000
// groups) against SELECT g, v fetched to the end with both values read. Counters: rows/s of each
// and, on the group benchmarks, ratio = group time / scan time (goals: 1.5 at 1,000 groups, 2 at
// 100,000). Each query runs kRuns times, the scan before each group run, and the medians count,
// so one slow run of a loaded machine does not decide; cpu_ms is the engine thread's processor
// time of the median run (the rest of the time is zvdbsrv's and the wait for it). Run in a
// Release build. zvdbsrv is taken from the same build unless ZVDBSRV names it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/vrex.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr uint32_t kRecords = 1000000;
constexpr int kRuns = 5;

class Server {
  public:
    Server() {
        std::filesystem::create_directory(dir_.file("BENCH"));
        dir_.write("BENCH/schema", "item K I2\nitem GA I2\nitem GB I2\nitem V I2\n"
                                   "set BIG manual\n  items K GA GB V\n  key K\n");
        std::ofstream data(dir_.file("BENCH/BIG.data"));
        for (uint32_t i = 1; i <= kRecords; ++i)
            data << i << "|" << (i * 7919u) % 1000 << "|" << (i * 7919u) % 100000 << "|" << i % 100 << "\n";
        data.close();
        started_ = start_bench_zvdbsrv(dir_, server_, "0x10");
        vrex_init();
        std::string path = "127.0.0.1:" + std::to_string(server_.port()) + "/BENCH";
        open_ = started_ && vrex_open_db("IMAGE6", path.c_str(), 0, 0, nullptr, nullptr, nullptr) == 0;
    }
    bool ok() const { return open_; }

  private:
    vrex_test::TempDir dir_{"vrex-bench"};
    vrex_test::ServerProcess server_;
    bool started_ = false;
    bool open_ = false;
};

Server& shared_server() {
    static Server server;
    return server;
}

double thread_cpu_secs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Run {
    double secs = -1; // negative on failure
    double cpu = 0;
    uint64_t rows = 0;
    bool operator<(const Run& o) const { return secs < o.secs; }
};

// Executes the query and fetches every row, reading every column.
Run run_query(const char* sql) {
    Run run;
    int hdl = -1;
    int params = 0;
    if (vrex_prepare(sql, &hdl, &params) != 0)
        return run;
    auto t0 = std::chrono::steady_clock::now();
    double c0 = thread_cpu_secs();
    if (vrex_execute(hdl, nullptr) != 0)
        return run;
    int cols = vrex_num_result_columns(hdl);
    int64_t sum = 0;
    while (vrex_fetch(hdl) == 0) {
        for (int c = 0; c < cols; c++) {
            ResultValue v;
            if (vrex_get_result(hdl, c, &v) == 0 && v.null_flag == 0 && v.size >= 4)
                sum += *static_cast<const int32_t*>(v.data);
        }
        ++run.rows;
    }
    run.cpu = thread_cpu_secs() - c0;
    run.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(sum);
    vrex_drop_stmt(hdl);
    return run;
}

// The median of the runs, or a failed run when one failed or delivered another row count.
Run median(std::vector<Run> runs, uint64_t rows) {
    for (const Run& r : runs)
        if (r.secs < 0 || r.rows != rows)
            return Run{};
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

constexpr const char* kScanSql = "SELECT ga, v FROM big";

void report(benchmark::State& state, const Run& run) {
    state.SetIterationTime(run.secs);
    state.counters["rows/s"] = static_cast<double>(kRecords) / run.secs;
    state.counters["cpu_ms"] = run.cpu * 1e3;
}

void BM_sql_scan(benchmark::State& state) {
    if (!shared_server().ok())
        return state.SkipWithError("zvdbsrv did not start or the database did not open");
    for (auto _ : state) {
        std::vector<Run> runs;
        for (int i = 0; i < kRuns; i++)
            runs.push_back(run_query(kScanSql));
        Run m = median(runs, kRecords);
        if (m.secs < 0)
            return state.SkipWithError("scan failed");
        report(state, m);
    }
}

void BM_sql_group(benchmark::State& state) {
    if (!shared_server().ok())
        return state.SkipWithError("zvdbsrv did not start or the database did not open");
    const bool many = state.range(0) == 100000;
    const char* sql = many ? "SELECT gb, COUNT(*), SUM(v) FROM big GROUP BY gb"
                           : "SELECT ga, COUNT(*), SUM(v) FROM big GROUP BY ga";
    for (auto _ : state) {
        // Scans interleaved with the group runs, so both see the same machine.
        std::vector<Run> scans;
        std::vector<Run> groups;
        for (int i = 0; i < kRuns; i++) {
            scans.push_back(run_query(kScanSql));
            groups.push_back(run_query(sql));
        }
        Run scan = median(scans, kRecords);
        Run group = median(groups, static_cast<uint64_t>(state.range(0)));
        if (scan.secs < 0 || group.secs < 0)
            return state.SkipWithError("scan or group query failed");
        report(state, group);
        state.counters["ratio"] = group.secs / scan.secs;
        state.counters["scan_ms"] = scan.secs * 1e3;
    }
}

} // namespace

BENCHMARK(BM_sql_scan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sql_group)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
