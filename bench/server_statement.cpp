// What the server's statement layer adds to the engine's own fetch: a 100,000-row query of eight
// columns from zvdbsrv on loopback, read by the engine alone (vrex_fetch and vrex_get_result of
// every column) and through Statement::FetchBulk with every bulk encoded into a reply buffer. The
// last benchmark reports both rates and statement / engine (goal: 0.8 or more).
//
// Run from a Release build: build/rel/bench/bench_server_statement. zvdbsrv is taken from the same
// build (../tools/zvdbsrv/zvdbsrv next to this program) unless ZVDBSRV names it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_rate.h"
#include "engine/util/nls_ctype.h"
#include "engine/vrex.h"
#include "server/proto/codec.h"
#include "server/session/statement.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr uint32_t kRecords = 100000;
constexpr const char* kQuery = "SELECT K, A, B, C, D, E, F, G FROM BIG";

class Server {
  public:
    Server() {
        std::filesystem::create_directory(dir_.file("BENCH"));
        dir_.write("BENCH/schema", "item K I2\nitem A I2\nitem B I1\nitem C X12\nitem D E4\nitem E J2\n"
                                   "item F X8\nitem G I2\nset BIG detail\n  items K A B C D E F G\n");
        std::ofstream data(dir_.file("BENCH/BIG.data"));
        for (uint32_t i = 1; i <= kRecords; ++i)
            data << i << "|" << (i % 1000) << "|" << (i % 100) << "|name " << i << "|" << (i * 0.5) << "|"
                 << i * 3 << "|f" << (i % 7) << "|" << (i % 13) << "\n";
        data.close();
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

double g_rate[2]; // engine alone, through the statement layer (rows per second)

void BM_EngineFetch(benchmark::State& state) {
    if (!shared_server().ready())
        return state.SkipWithError("zvdbsrv did not start or the database did not open");
    int hdl = -1;
    int params = 0;
    if (vrex_prepare(kQuery, &hdl, &params) != 0)
        return state.SkipWithError("prepare failed");
    const int columns = vrex_num_result_columns(hdl);
    uint64_t rows = 0;
    Rate rate(&g_rate[0]);
    for (auto _ : state) {
        if (vrex_execute(hdl, nullptr) != 0)
            return state.SkipWithError("execute failed");
        int64_t sum = 0;
        uint64_t n = 0;
        while (vrex_fetch(hdl) == 0) {
            for (int c = 0; c < columns; ++c) {
                ResultValue v;
                if (vrex_get_result(hdl, c, &v) != 0)
                    return state.SkipWithError("get_result failed");
                sum += v.size;
            }
            ++n;
        }
        benchmark::DoNotOptimize(sum);
        vrex_close_stmt(hdl);
        if (n != kRecords)
            return state.SkipWithError("the query did not deliver every record");
        rows += n;
    }
    rate.Done(state, rows);
    vrex_drop_stmt(hdl);
}

void BM_StatementFetchBulk(benchmark::State& state) {
    if (!shared_server().ready())
        return state.SkipWithError("zvdbsrv did not start or the database did not open");
    Statement st;
    int32_t params = 0;
    if (st.Prepare(kQuery, params) != 1)
        return state.SkipWithError("prepare failed");
    st.TakeResult();
    ClientCodec codec{'L'};
    std::vector<uint8_t> reply;
    uint64_t rows = 0;
    Rate rate(&g_rate[1]);
    for (auto _ : state) {
        if (st.Execute(nullptr) != 1)
            return state.SkipWithError("execute failed");
        uint64_t n = 0;
        FetchDataBulk* bulk = nullptr;
        int rc;
        while ((rc = st.FetchBulk(bulk)) == 1) {
            size_t size = bulk->ElementSize();
            if (reply.size() < size)
                reply.resize(size);
            uint8_t* cur = reply.data();
            if (!bulk->PutElement(cur, reply.data() + reply.size(), codec))
                return state.SkipWithError("encoding failed");
            n += bulk->ValidDataSet();
        }
        if (rc != 100 || n != kRecords)
            return state.SkipWithError("the statement did not deliver every record");
        rows += n;
    }
    rate.Done(state, rows);
}

void BM_Ratio(benchmark::State& state) {
    for (auto _ : state)
        benchmark::ClobberMemory();
    state.counters["engine"] = g_rate[0];
    state.counters["statement"] = g_rate[1];
    state.counters["statement/engine"] = g_rate[0] > 0 ? g_rate[1] / g_rate[0] : 0;
}

BENCHMARK(BM_EngineFetch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatementFetchBulk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ratio)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
