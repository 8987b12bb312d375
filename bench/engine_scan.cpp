// Reading a 100,000-record set from zvdbsrv on loopback through the engine's statement interface
// (vrex_execute, vrex_fetch, vrex_get_result of every column) against the client library's scans
// alone: a full serial scan (SELECT * FROM BIG) and key lookups one record at a time (SELECT *
// FROM BIG WHERE K = ? with a new parameter each time). The last benchmark reports the two ratios
// engine / bare (goal: 0.5 or more in both).
//
// Run from a Release build: build/rel/bench/bench_engine_scan. zvdbsrv is taken from the same
// build (../tools/zvdbsrv/zvdbsrv next to this program) unless ZVDBSRV names it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_rate.h"
#include "dbclient/idb.h"
#include "engine/image/access.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr uint32_t kRecords = 100000;
constexpr int kLookups = 5000;

class Server {
  public:
    Server() {
        std::filesystem::create_directory(dir_.file("BENCH"));
        dir_.write("BENCH/schema",
                   "item K I2\nitem V I2\nitem T X20\nset BIG manual\n  items K V T\n  key K\n");
        std::ofstream data(dir_.file("BENCH/BIG.data"));
        for (uint32_t i = 1; i <= kRecords; ++i)
            data << i << "|" << (i % 1000) << "|record " << i << "\n";
        data.close();
        started_ = start_bench_zvdbsrv(dir_, server_, "0x10");
    }
    bool started() const { return started_; }
    std::string path() const { return "127.0.0.1:" + std::to_string(server_.port()) + "/BENCH"; }

  private:
    vrex_test::TempDir dir_{"vrex-bench"};
    vrex_test::ServerProcess server_;
    bool started_ = false;
};

Server& shared_server() {
    static Server server;
    return server;
}

// The key of the i-th lookup: spread over the set, every one present.
int32_t lookup_key(int i) {
    return i * 7 % 30000 + 1;
}

double g_rate[4]; // bare scan, engine scan, bare lookups, engine lookups (rows per second)

// The client library's side: the database opened for information and scans, a scan context
// selecting every item, a data area.
class BareScan {
  public:
    BareScan() {
        int32_t status[10] = {};
        db_ = idb_open(shared_server().path().c_str(), nullptr, 13, status);
        const uint8_t bits = 0x07;
        scan_ = idb_scan_new_context(static_cast<uint32_t>(db_), 0, 1, 0, 3, &bits);
    }
    ~BareScan() {
        int32_t status[10] = {};
        idb_scan_del_context(scan_);
        idb_close(static_cast<uint32_t>(db_), nullptr, 1, status);
    }
    // One batch: the serial scan from record next, or the records with this key (next 0). The
    // rows it holds, each touched once; -1 when the scan fails. *next is where the scan goes on
    // (0 at the end).
    int Batch(const int32_t* key, uint32_t* next) {
        std::memcpy(area_.data(), next, 4);
        int rc = key ? idb_scan_key(scan_, 0, IDB_RELOP_EQ, 1, 4, key, kScanArea, area_.data())
                     : idb_scan_seq(scan_, kScanArea, area_.data());
        if (rc != 0)
            return -1;
        ScanBatch b;
        int n = b.Begin(area_.data());
        int recno;
        const char* rec;
        int64_t sum = 0;
        for (int i = 0; i < n && b.Take(static_cast<int>(idb_scan_record_size(scan_)), &recno, &rec); ++i)
            sum += recno + rec[0];
        benchmark::DoNotOptimize(sum);
        *next = ScanBatch::Next(area_.data());
        return n;
    }

  private:
    int db_ = -1;
    idb_scan_ctx* scan_ = nullptr;
    std::vector<char> area_ = std::vector<char>(kScanArea);
};

// The engine's side: the database opened through the engine interface and one prepared
// statement.
class EngineStmt {
  public:
    explicit EngineStmt(const char* text) {
        vrex_init();
        nls_set_charset("ISO8859-1");
        int params = 0;
        if (vrex_open_db("IMAGE6", shared_server().path().c_str(), 0, 0, nullptr, nullptr, nullptr) == 0 &&
            vrex_prepare(text, &hdl_, &params) == 0)
            columns_ = vrex_num_result_columns(hdl_);
    }
    ~EngineStmt() {
        vrex_close_db();
        vrex_exit();
    }
    bool ok() const { return columns_ > 0; }
    // Runs the statement (with one integer parameter when key is given) and fetches every row,
    // every column's value taken; the row count, or -1 on a failure.
    int64_t Rows(const int32_t* key) {
        ParamDesc p;
        p.number = 1;
        p.type = VREX_INTEGER;
        p.data = key;
        p.size = 4;
        ParamList list{key ? 1 : 0, &p};
        if (vrex_execute(hdl_, &list) != 0)
            return -1;
        int64_t rows = 0;
        int64_t sum = 0;
        while (vrex_fetch(hdl_) == 0) {
            for (int c = 0; c < columns_; ++c) {
                ResultValue v;
                if (vrex_get_result(hdl_, c, &v) != 0)
                    return -1;
                sum += v.size;
            }
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        vrex_close_stmt(hdl_);
        return rows;
    }

  private:
    int hdl_ = -1;
    int columns_ = 0;
};

void BM_BareScan(benchmark::State& state) {
    if (!shared_server().started())
        return state.SkipWithError("zvdbsrv did not start");
    BareScan bare;
    uint64_t rows = 0;
    Rate rate(&g_rate[0]);
    for (auto _ : state) {
        uint32_t next = 0;
        do {
            int n = bare.Batch(nullptr, &next);
            if (n < 0)
                return state.SkipWithError("scan failed");
            rows += static_cast<uint64_t>(n);
        } while (next != 0);
    }
    rate.Done(state, rows);
}

void BM_EngineScan(benchmark::State& state) {
    if (!shared_server().started())
        return state.SkipWithError("zvdbsrv did not start");
    EngineStmt stmt("SELECT * FROM BIG");
    if (!stmt.ok())
        return state.SkipWithError("open or prepare failed");
    uint64_t rows = 0;
    Rate rate(&g_rate[1]);
    for (auto _ : state) {
        int64_t n = stmt.Rows(nullptr);
        if (n != kRecords)
            return state.SkipWithError("the scan did not deliver every record");
        rows += static_cast<uint64_t>(n);
    }
    rate.Done(state, rows);
}

void BM_BareLookups(benchmark::State& state) {
    if (!shared_server().started())
        return state.SkipWithError("zvdbsrv did not start");
    BareScan bare;
    uint64_t rows = 0;
    Rate rate(&g_rate[2]);
    for (auto _ : state) {
        for (int i = 1; i <= kLookups; ++i) {
            int32_t key = lookup_key(i);
            uint32_t next = 0;
            int n = bare.Batch(&key, &next);
            if (n < 0)
                return state.SkipWithError("scan failed");
            rows += static_cast<uint64_t>(n);
        }
    }
    rate.Done(state, rows);
}

void BM_EngineLookups(benchmark::State& state) {
    if (!shared_server().started())
        return state.SkipWithError("zvdbsrv did not start");
    EngineStmt stmt("SELECT * FROM BIG WHERE K = ?");
    if (!stmt.ok())
        return state.SkipWithError("open or prepare failed");
    uint64_t rows = 0;
    Rate rate(&g_rate[3]);
    for (auto _ : state) {
        for (int i = 1; i <= kLookups; ++i) {
            int32_t key = lookup_key(i);
            if (stmt.Rows(&key) != 1)
                return state.SkipWithError("a lookup did not find its one record");
            ++rows;
        }
    }
    rate.Done(state, rows);
}

// The engine's rate over the bare rate, for the scan and for the lookups.
void BM_Ratios(benchmark::State& state) {
    for (auto _ : state)
        benchmark::ClobberMemory();
    state.counters["bare_scan"] = g_rate[0];
    state.counters["engine_scan"] = g_rate[1];
    state.counters["bare_lookup"] = g_rate[2];
    state.counters["engine_lookup"] = g_rate[3];
    state.counters["scan_engine/bare"] = g_rate[0] > 0 ? g_rate[1] / g_rate[0] : 0;
    state.counters["lookup_engine/bare"] = g_rate[2] > 0 ? g_rate[3] / g_rate[2] : 0;
}

BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLookups)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineLookups)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ratios)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
