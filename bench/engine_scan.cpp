// Reading a 100,000-record set from zvdbsrv on loopback through the IMAGE binding's access paths
// (start, fetch, every column converted into its column reference) against the client library's
// scans alone: a full serial scan, and key lookups one record at a time. The last benchmark reports
// the two ratios engine / bare (goal: 0.5 or more in both).
//
// Run from a Release build: build/release/bench/bench_engine_scan. zvdbsrv is taken from the same
// build (../tools/zvdbsrv/zvdbsrv next to this program) unless ZVDBSRV names it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbclient/idb.h"
#include "engine/image/access.h"
#include "engine/query/optim_candidate.h"
#include "engine/vrex.h"
#include "expr/expr_codes.h"
#include "expr/field_value.h"
#include "expr/optim_key.h"
#include "expr/val_setup.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr uint32_t kRecords = 100000;
constexpr int kLookups = 5000;

class Server {
  public:
    Server() {
        namespace fs = std::filesystem;
        fs::create_directory(dir_.file("BENCH"));
        dir_.write("BENCH/schema",
                   "item K I2\nitem V I2\nitem T X20\nset BIG manual\n  items K V T\n  key K\n");
        std::ofstream data(dir_.file("BENCH/BIG.data"));
        for (uint32_t i = 1; i <= kRecords; ++i)
            data << i << "|" << (i % 1000) << "|record " << i << "\n";
        data.close();
        start_bench_zvdbsrv(dir_, server_, "0x10");
    }
    std::string path() const { return "127.0.0.1:" + std::to_string(server_.port()) + "/BENCH"; }
    int port() const { return server_.port(); }

  private:
    vrex_test::TempDir dir_{"vrex-bench"};
    vrex_test::ServerProcess server_;
};

Server& shared_server() {
    static Server server;
    return server;
}

double g_rate[4]; // bare scan, engine scan, bare lookups, engine lookups (rows per second)

// Rows per second of the timed loop, kept for the ratios.
class Rate {
  public:
    explicit Rate(double* out) : out_(out), start_(std::chrono::steady_clock::now()) {}
    void Done(benchmark::State& state, uint64_t rows) {
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        *out_ = secs > 0 ? static_cast<double>(rows) / secs : 0;
        state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    }

  private:
    double* out_;
    std::chrono::steady_clock::time_point start_;
};

// The client library's side: the database opened for information and scans, a scan context
// selecting every item, a data area.
struct BareScan {
    BareScan() {
        int32_t status[10] = {};
        db = idb_open(shared_server().path().c_str(), nullptr, 13, status);
        const uint8_t bits = 0x07;
        scan = idb_scan_new_context(static_cast<uint32_t>(db), 0, 1, 0, 3, &bits);
    }
    ~BareScan() {
        int32_t status[10] = {};
        idb_scan_del_context(scan);
        idb_close(static_cast<uint32_t>(db), nullptr, 1, status);
    }
    int db = -1;
    idb_scan_ctx* scan = nullptr;
    std::vector<char> area = std::vector<char>(kScanArea);
};

// The engine's side: the database opened through the binding, column references of every column.
struct Engine {
    Engine() {
        vrex_init();
        db = std::make_unique<ImageDb6>();
        if (db->Open(shared_server().path().c_str(), nullptr, nullptr, 0) != 0)
            return;
        table = db->FindTable("BIG");
        for (int f = 0; f < db->FieldCount(table); ++f) {
            FieldHdl hdl{0, table, f, -1};
            FieldInfo info;
            db->GetFieldInfo(hdl, &info);
            auto c = std::make_unique<FIELD_VALUE>();
            c->SetInfo(info);
            c->SetFieldId(hdl);
            c->SetOccIdx(IdxHdl{0});
            fields.push_back(c.get());
            columns.push_back(std::move(c));
        }
        ok = true;
    }
    ~Engine() {
        db.reset();
        vrex_exit();
    }
    bool ok = false;
    std::unique_ptr<ImageDb6> db;
    int table = -1;
    std::vector<std::unique_ptr<FIELD_VALUE>> columns;
    FieldList fields;
};

void BM_BareScan(benchmark::State& state) {
    if (shared_server().port() == 0)
        return state.SkipWithError("zvdbsrv did not start");
    BareScan bare;
    idb_scan_ctx* s = bare.scan;
    std::vector<char>& area = bare.area;
    uint64_t rows = 0;
    Rate rate(&g_rate[0]);
    for (auto _ : state) {
        uint32_t next = 0;
        do {
            std::memcpy(area.data(), &next, 4);
            if (idb_scan_seq(s, kScanArea, area.data()) != 0)
                return state.SkipWithError("scan failed");
            ScanBatch b;
            int n = b.Begin(area.data());
            int recno;
            const char* rec;
            int64_t sum = 0;
            for (int i = 0; i < n && b.Take(static_cast<int>(idb_scan_record_size(s)), &recno, &rec); ++i)
                sum += recno + rec[0];
            benchmark::DoNotOptimize(sum);
            rows += static_cast<uint64_t>(n);
            next = ScanBatch::Next(area.data());
        } while (next != 0);
    }
    rate.Done(state, rows);
}

void BM_EngineScan(benchmark::State& state) {
    if (shared_server().port() == 0)
        return state.SkipWithError("zvdbsrv did not start");
    Engine e;
    if (!e.ok)
        return state.SkipWithError("open failed");
    std::unique_ptr<VAccess> path(e.db->AddSeqAccess(TableHdl{0, e.table}, IdxHdl{0}, 0));
    e.db->InitAccess(path.get(), &e.fields);
    uint64_t rows = 0;
    Rate rate(&g_rate[1]);
    for (auto _ : state) {
        e.db->StartAccess(path.get());
        while (e.db->FetchAccess(path.get(), &e.fields) == 0)
            ++rows;
    }
    rate.Done(state, rows);
}

void BM_BareLookups(benchmark::State& state) {
    if (shared_server().port() == 0)
        return state.SkipWithError("zvdbsrv did not start");
    BareScan bare;
    idb_scan_ctx* s = bare.scan;
    std::vector<char>& area = bare.area;
    uint64_t rows = 0;
    Rate rate(&g_rate[2]);
    for (auto _ : state) {
        for (int i = 1; i <= kLookups; ++i) {
            int32_t key = i * 7 % 30000 + 1;
            if (idb_scan_key(s, 0, IDB_RELOP_EQ, 1, 4, &key, kScanArea, area.data()) != 0)
                return state.SkipWithError("scan failed");
            ScanBatch b;
            rows += static_cast<uint64_t>(b.Begin(area.data()));
        }
    }
    rate.Done(state, rows);
}

void BM_EngineLookups(benchmark::State& state) {
    if (shared_server().port() == 0)
        return state.SkipWithError("zvdbsrv did not start");
    Engine e;
    if (!e.ok)
        return state.SkipWithError("open failed");
    ValPtr key;
    SetupINT_VAL(&key, 1);
    OptimKeyInfo req;
    req.field = e.fields[0];
    req.value = key.get();
    req.op = Expr_REL_EQ;
    IndexRef ref;
    OptimCandidate c;
    c.key = e.fields[0];
    c.other = key.get();
    c.op = Expr_REL_EQ;
    c.flags = e.db->GetIndexRef(req, &ref) ? Acc_HasIndex : 0;
    std::unique_ptr<VAccess> path(e.db->AddRelAccess(TableHdl{0, e.table}, IdxHdl{0}, 1, &c, 0));
    e.db->InitAccess(path.get(), &e.fields);
    auto* k = static_cast<INT_VAL_ENTRY*>(key.get());
    uint64_t rows = 0;
    Rate rate(&g_rate[3]);
    for (auto _ : state) {
        for (int i = 1; i <= kLookups; ++i) {
            k->value = i * 7 % 30000 + 1;
            e.db->StartAccess(path.get());
            while (e.db->FetchAccess(path.get(), &e.fields) == 0)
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
