// What the server's statement layer adds to the engine's own fetch: a 100,000-row query of eight
// columns from zvdbsrv on loopback, read by the engine alone (vrex_fetch and vrex_get_result of
// every column) and through Statement::FetchBulk with every bulk encoded into a reply buffer. The
// last benchmark reports both rates and statement / engine (goal: 0.8 or more) from alternating
// passes of the two.
//
// Run from a Release build: build/rel/bench/bench_server_statement. zvdbsrv is taken from the same
// build (../tools/zvdbsrv/zvdbsrv next to this program) unless ZVDBSRV names it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "big_table.h"
#include "engine/util/nls_ctype.h"
#include "engine/vrex.h"
#include "server/proto/codec.h"
#include "server/session/statement.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr uint32_t kRecords = kBigRecords;
constexpr const char* kQuery = kBigQuery;

class Server {
  public:
    Server() {
        write_big_table(dir_);
        started_ = start_bench_zvdbsrv(dir_, server_, "0x10");
        if (!started_)
            return;
        vrex_init();
        nls_set_charset("ISO8859-1");
        std::string path = "127.0.0.1:" + std::to_string(server_.port()) + "/BENCH";
        opened_ = vrex_open_db("IMAGE6", path.c_str(), 0, 0, nullptr, nullptr, nullptr) == 0;
    }
    ~Server() {
        if (opened_)
            vrex_close_db();
        vrex_exit();
    }
    bool ready() const { return started_ && opened_; }

  private:
    vrex_test::TempDir dir_{"vrex-bench"};
    vrex_test::ServerProcess server_;
    bool started_ = false;
    bool opened_ = false;
};

Server& shared_server() {
    static Server server;
    return server;
}

// Through the statement layer: every bulk of the prepared statement encoded into reply; the number
// of rows, or 0 when a call failed.
uint64_t StatementPass(Statement& st, std::vector<uint8_t>& reply) {
    const ClientCodec codec{'L'};
    if (st.Execute(nullptr) != 1)
        return 0;
    uint64_t n = 0;
    FetchDataBulk* bulk = nullptr;
    int rc;
    while ((rc = st.FetchBulk(bulk)) == 1) {
        size_t size = bulk->ElementSize();
        if (reply.size() < size)
            reply.resize(size);
        uint8_t* cur = reply.data();
        if (!bulk->PutElement(cur, reply.data() + reply.size(), codec))
            return 0;
        n += bulk->ValidDataSet();
    }
    return rc == 100 ? n : 0;
}

// Both readers over one prepared query each.
struct Readers {
    int hdl = -1;
    int columns = 0;
    Statement st;
    std::vector<uint8_t> reply;

    bool Prepare() {
        int params = 0;
        int32_t stParams = 0;
        if (vrex_prepare(kQuery, &hdl, &params) != 0 || st.Prepare(kQuery, stParams) != 1)
            return false;
        st.TakeResult();
        columns = vrex_num_result_columns(hdl);
        return true;
    }
    ~Readers() {
        if (hdl >= 0)
            vrex_drop_stmt(hdl);
    }
};

template <class Pass> void RunPasses(benchmark::State& state, Pass pass) {
    if (!shared_server().ready())
        return state.SkipWithError("zvdbsrv did not start or the database did not open");
    Readers r;
    if (!r.Prepare())
        return state.SkipWithError("prepare failed");
    uint64_t rows = 0;
    for (auto _ : state) {
        uint64_t n = pass(r);
        if (n != kRecords)
            return state.SkipWithError("a pass did not deliver every record");
        rows += n;
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_EngineFetch(benchmark::State& state) {
    RunPasses(state, [](Readers& r) { return engine_pass(r.hdl, r.columns); });
}

void BM_StatementFetchBulk(benchmark::State& state) {
    RunPasses(state, [](Readers& r) { return StatementPass(r.st, r.reply); });
}

// Passes of the two readers one after the other, so both meet the same load; each reader's best
// pass gives its rate (the slower passes measure the neighbours on a shared machine).
void BM_Ratio(benchmark::State& state) {
    if (!shared_server().ready())
        return state.SkipWithError("zvdbsrv did not start or the database did not open");
    Readers r;
    if (!r.Prepare())
        return state.SkipWithError("prepare failed");
    using Clock = std::chrono::steady_clock;
    double best[2] = {0, 0}; // rows per second: engine, statement
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            auto start = Clock::now();
            uint64_t n = which == 0 ? engine_pass(r.hdl, r.columns) : StatementPass(r.st, r.reply);
            double secs = std::chrono::duration<double>(Clock::now() - start).count();
            if (n != kRecords)
                return state.SkipWithError("a pass did not deliver every record");
            best[which] = std::max(best[which], secs > 0 ? static_cast<double>(n) / secs : 0);
        }
    }
    state.counters["engine"] = best[0];
    state.counters["statement"] = best[1];
    state.counters["statement/engine"] = best[0] > 0 ? best[1] / best[0] : 0;
}

BENCHMARK(BM_EngineFetch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatementFetchBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

BENCHMARK_MAIN();
