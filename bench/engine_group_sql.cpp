// A grouped query through the whole engine against reading the same rows: over a 1,000,000-record
// set served by zvdbsrv on loopback, SELECT g, COUNT(*), SUM(v) ... GROUP BY g (1,000 and 100,000
// groups) against SELECT g, v fetched to the end with both values read. Counters: rows/s of each
// and, on the group benchmarks, ratio = group time / scan time (goals: 1.5 at 1,000 groups, 2 at
// 100,000). One iteration each; run in a Release build. zvdbsrv is taken from the same build
// unless ZVDBSRV names it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/vrex.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr uint32_t kRecords = 1000000;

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

double g_scan_secs = 0;

// Executes the query and fetches every row, reading every column; the seconds taken, negative on
// failure.
double run_query(const char* sql, uint64_t* rows) {
    int hdl = -1;
    int params = 0;
    if (vrex_prepare(sql, &hdl, &params) != 0)
        return -1;
    auto t0 = std::chrono::steady_clock::now();
    if (vrex_execute(hdl, nullptr) != 0)
        return -1;
    int cols = vrex_num_result_columns(hdl);
    int64_t sum = 0;
    while (vrex_fetch(hdl) == 0) {
        for (int c = 0; c < cols; c++) {
            ResultValue v;
            if (vrex_get_result(hdl, c, &v) == 0 && v.null_flag == 0 && v.size >= 4)
                sum += *static_cast<const int32_t*>(v.data);
        }
        ++*rows;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(sum);
    vrex_drop_stmt(hdl);
    return secs;
}

void BM_sql_scan(benchmark::State& state) {
    if (!shared_server().ok())
        return state.SkipWithError("zvdbsrv did not start or the database did not open");
    uint64_t rows = 0;
    double secs = 0;
    for (auto _ : state)
        secs = run_query("SELECT ga, v FROM big", &rows);
    if (secs < 0 || rows != kRecords)
        return state.SkipWithError("scan failed");
    g_scan_secs = secs;
    state.counters["rows/s"] = static_cast<double>(kRecords) / secs;
}

void BM_sql_group(benchmark::State& state) {
    if (!shared_server().ok() || g_scan_secs <= 0)
        return state.SkipWithError("no scan to compare with");
    const bool many = state.range(0) == 100000;
    const char* sql = many ? "SELECT gb, COUNT(*), SUM(v) FROM big GROUP BY gb"
                           : "SELECT ga, COUNT(*), SUM(v) FROM big GROUP BY ga";
    uint64_t groups = 0;
    double secs = 0;
    for (auto _ : state)
        secs = run_query(sql, &groups);
    if (secs < 0 || groups != static_cast<uint64_t>(state.range(0)))
        return state.SkipWithError("group query failed");
    state.counters["rows/s"] = static_cast<double>(kRecords) / secs;
    state.counters["ratio"] = secs / g_scan_secs;
}

} // namespace

BENCHMARK(BM_sql_scan)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sql_group)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
