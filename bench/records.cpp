// Directed reads through the client library against zvdbsrv on loopback: every record of a
// 100,000-record set read with idb_get mode 4, one request per record. Reports records per
// second; the read-ahead cache (the same set read serially, served from blocks) and the record
// scans must beat this baseline.
//
// Run from a Release build: build/release/bench/bench_records. zvdbsrv is taken from the same
// build (../tools/zvdbsrv/zvdbsrv next to this program) unless ZVDBSRV names it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbclient/idb.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr uint32_t kRecords = 100000;

#pragma pack(push, 1)
struct Rec {
    char key[8];
    int32_t value;
    char text[20];
};
#pragma pack(pop)

// A database root with one manual master of kRecords records, and zvdbsrv serving it, started and
// stopped the way the tests start theirs (tests/support: port file, no polling).
class Server {
  public:
    Server() {
        namespace fs = std::filesystem;
        fs::create_directory(dir_.file("BENCH"));
        dir_.write("BENCH/schema", "item K X8\nitem V I2\nitem T X20\n"
                                   "set BIG manual\n  items K V T\n  key K\n");
        std::ofstream data(dir_.file("BENCH/BIG.data"));
        for (uint32_t i = 1; i <= kRecords; ++i)
            data << "K" << i << "|" << i << "|record " << i << "\n";
        data.close();
        start_bench_zvdbsrv(dir_, server_, "0x210");
    }
    int port() const { return server_.port(); }

  private:
    vrex_test::TempDir dir_{"vrex-bench"};
    vrex_test::ServerProcess server_;
};

// One server for every benchmark of the run, so they read the same set.
Server& shared_server() {
    static Server server;
    return server;
}

// The benchmark database opened for reading (mode 9) on the shared server, closed at the end of
// the scope. dbid() is negative when the server or the open failed; the benchmark has then been
// told to skip with the reason.
class BenchDb {
  public:
    explicit BenchDb(benchmark::State& state) {
        const Server& server = shared_server();
        if (server.port() == 0) {
            state.SkipWithError("zvdbsrv did not start");
            return;
        }
        int32_t st[10] = {};
        const std::string base = "127.0.0.1:" + std::to_string(server.port()) + "/BENCH";
        db_ = idb_open(base.c_str(), "", 9, st);
        if (db_ < 0)
            state.SkipWithError("open failed");
    }
    ~BenchDb() {
        if (db_ < 0)
            return;
        int32_t st[10] = {};
        idb_close(db_, nullptr, 1, st);
    }
    BenchDb(const BenchDb&) = delete;
    BenchDb& operator=(const BenchDb&) = delete;
    int dbid() const { return db_; }

  private:
    int db_ = -1;
};

void BM_DirectedGets(benchmark::State& state) {
    BenchDb bench_db(state);
    const int db = bench_db.dbid();
    if (db < 0)
        return;
    int32_t st[10] = {};
    Rec rec;
    for (auto _ : state) {
        for (uint32_t n = 1; n <= kRecords; ++n) {
            if (idb_get(db, "BIG", 4, st, "@", &rec, &n) != 0) {
                state.SkipWithError("get failed");
                break;
            }
        }
        benchmark::DoNotOptimize(rec);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_DirectedGets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same set read serially (idb_get mode 2) with the read-ahead cache: after two plain reads
// the records come in blocks of up to 32000 bytes.
void BM_SerialGetsCached(benchmark::State& state) {
    BenchDb bench_db(state);
    const int db = bench_db.dbid();
    if (db < 0)
        return;
    int32_t st[10] = {};
    Rec rec;
    for (auto _ : state) {
        uint32_t seen = 0;
        while (idb_get(db, "BIG", 2, st, "@", &rec, nullptr) == 0)
            ++seen;
        if (st[0] != 11 || seen != kRecords)
            state.SkipWithError("serial read did not deliver every record");
        idb_close(db, "BIG", 3, st); // back to the start of the set
        benchmark::DoNotOptimize(rec);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_SerialGetsCached)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same set read by a sequential scan of every field, in batches of the SQL engine's 32744-byte
// area.
void BM_SequentialScan(benchmark::State& state) {
    BenchDb bench_db(state);
    const int db = bench_db.dbid();
    if (db < 0)
        return;
    const uint8_t all_fields = 0x07;
    idb_scan_ctx* scan = idb_scan_new_context(static_cast<uint32_t>(db), 0, 1, 0, 3, &all_fields);
    if (scan == nullptr) {
        state.SkipWithError("scan context failed");
        return;
    }
    static uint8_t area[32744];
    for (auto _ : state) {
        uint32_t next = 0, seen = 0;
        do {
            std::memcpy(area, &next, 4);
            if (idb_scan_seq(scan, sizeof area, area) != 0) {
                state.SkipWithError("scan failed");
                break;
            }
            uint32_t count = 0;
            std::memcpy(&next, area, 4);
            std::memcpy(&count, area + 4, 4);
            seen += count;
            if (count == 0)
                break;
        } while (next != 0);
        if (seen != kRecords)
            state.SkipWithError("scan did not deliver every record");
        benchmark::DoNotOptimize(area);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
    idb_scan_del_context(scan);
}
BENCHMARK(BM_SequentialScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
