// What the server adds to the engine: a 100,000-row query of eight columns from zvdbsrv on
// loopback, read by the engine alone in this process and through vrexodbcd by a wire client with
// BulkFetch, with row-by-row Fetch, and with BulkFetch in a secure session. One run reports each
// rate and its ratio to the engine alone (goal: BulkFetch through the server 0.5 or more) from
// alternating passes, each reader's best pass giving its rate. The client leaves the values
// undecoded, so the rates measure the server, not the client's formatting. A bare loopback
// round trip carrying a reply of a 20-row bulk's size is timed alongside: "bulkfetch_floor" is the
// rate 20 rows per such round trip would give, the most any 20-row request-reply reader can reach.
// "bulkfetch_pipelined" reads with several BulkFetch requests in flight, checking every row's key:
// the round trip no longer bounds it, so it shows what the server itself costs per bulk. Beside the
// rates, the CPU time per 20 rows of the engine alone (this process) and of the plain session's
// client handler, read from the scheduler's counts: unlike the rates they hardly depend on what
// else the machine runs. "bulkfetch_pipelined_cpu/engine_cpu" is the share of the engine's rate a
// server with a CPU of its own would give. "*_sleeps_per_1000_rows" counts how often the process
// doing the work (this one for the engine, the client handler otherwise) gave up its CPU to wait,
// for the database server's reply or for the client's next requests: each wait costs a task switch
// out and back, and a reader that waits often is exposed to whatever else the machine runs.
//
// Run from a Release build: build/rel/bench/bench_server_fetch. vrexodbcd and zvdbsrv are taken
// from the same build unless VREXODBCD and ZVDBSRV name them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "big_table.h"
#include "big_vrexodbcd.h"
#include "engine/util/nls_ctype.h"
#include "engine/vrex.h"
#include "loopback_floor.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/vrexodbcd_process.h"
#include "wireclient/wire_session.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr int kColumns = 8;
constexpr int kBulkRows = 20;
constexpr size_t kBulkReplyBytes = 1970; // a 20-row reply of the big table, frame included
// BulkFetch requests the pipelined reader keeps in flight.
constexpr int kInFlight = 32;

// The database, the engine opened on it, and two servers over it: plain and encrypting.
class Servers {
  public:
    Servers() {
        write_big_table(dir_);
        if (!start_bench_zvdbsrv(dir_, database_, "0x10"))
            return;
        vrex_init();
        nls_set_charset("ISO8859-1");
        std::string db = "127.0.0.1:" + std::to_string(database_.port()) + "/BENCH";
        opened_ = vrex_open_db("IMAGE6", db.c_str(), 0, 0, nullptr, nullptr, nullptr) == 0;
        vrex_test::VrexodbcdSetup setup = big_vrexodbcd_setup(db);
        int http = 0;
        for (int secure = 0; secure < 2; ++secure) {
            setup.config = std::string("[config]\nService = 0/4\nNoDns = 1\n") +
                           (secure ? "[Encryption]\nOn = ALL\n" : "");
            if (!vrex_test::start_vrexodbcd(odbc_dir_[secure], setup, odbc_[secure], &port_[secure], &http))
                return;
        }
        started_ = true;
    }
    ~Servers() {
        if (opened_)
            vrex_close_db();
        vrex_exit();
    }
    bool ready() const { return started_ && opened_; }
    std::string address(bool secure) const { return "127.0.0.1:" + std::to_string(port_[secure]); }
    pid_t listener(bool secure) const { return odbc_[secure].pid(); }

  private:
    vrex_test::TempDir dir_{"vrex-bench"};
    vrex_test::ServerProcess database_;
    vrex_test::TempDir odbc_dir_[2] = {vrex_test::TempDir("vrex-bench-odbc"),
                                       vrex_test::TempDir("vrex-bench-odbcs")};
    vrex_test::ChildProcess odbc_[2];
    int port_[2] = {0, 0};
    bool started_ = false;
    bool opened_ = false;
};

// The sum over the threads of a process of a number that read_one takes from a thread's folder
// (false when it cannot); -1 when some thread's number cannot be read.
template <class ReadOne> double sum_over_threads(pid_t pid, ReadOne read_one) {
    std::error_code ec;
    double sum = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        double value = 0;
        if (!read_one(task.path(), value))
            return -1;
        sum += value;
    }
    return ec ? -1 : sum;
}

// Nanoseconds the threads of a process have run on a CPU (the scheduler's own count, whatever the
// machine's load); -1 when it cannot be read.
double cpu_ns(pid_t pid) {
    return sum_over_threads(pid, [](const std::filesystem::path& task, double& ns) {
        std::ifstream in(task / "schedstat");
        return static_cast<bool>(in >> ns);
    });
}

// Times the threads of a process gave up their CPU to wait (voluntary task switches); -1 when it
// cannot be read.
double sleeps(pid_t pid) {
    return sum_over_threads(pid, [](const std::filesystem::path& task, double& count) {
        constexpr std::string_view kKey = "voluntary_ctxt_switches:";
        std::ifstream in(task / "status");
        for (std::string line; std::getline(in, line);)
            if (line.starts_with(kKey)) {
                count = std::strtod(line.c_str() + kKey.size(), nullptr);
                return true;
            }
        return false;
    });
}

// The first child of a process (the client handler a listener started for its one session), or -1.
pid_t child_of(pid_t pid) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        pid_t child = -1;
        if (in >> child)
            return child;
    }
    return -1;
}

// A logged-in wire session with one statement.
struct Client {
    wire::Session session;
    uint32_t statement = 0;
    bool open(const std::string& address) {
        return session.open(address, {}) && session.connect("Big", "bench", "bench") == wire::RC_SUCCESS &&
               session.alloc_stmt(&statement) == wire::RC_SUCCESS;
    }
};

// Rows of one execution read in bulks of the server's size; 0 when an exchange failed.
uint64_t bulk_pass(Client& c) {
    std::vector<wire::Column> columns;
    if (c.session.exec_direct(c.statement, kBigQuery, &columns) != wire::RC_SUCCESS)
        return 0;
    uint64_t n = 0;
    for (bool more = true; more;) {
        int rows = 0;
        int rc = c.session.bulk_fetch_count(c.statement, &rows, &more);
        if (rc == wire::RC_NO_DATA)
            break;
        if (rc != wire::RC_SUCCESS)
            return 0;
        n += static_cast<uint64_t>(rows);
    }
    c.session.free_stmt(c.statement, 0);
    return n;
}

// Checks a BulkFetch reply of the big table: every row of eight values whose first (K, 32-bit)
// is the next key expected. rows receives the count, ended whether the result ended.
bool check_bulk(const std::vector<uint8_t>& reply, int rc, uint32_t& next_key, int* rows, bool* ended) {
    wire::Reader r(reply.data(), reply.size());
    r.take(2); // the return code
    const uint16_t status = r.u16();
    const uint16_t count = r.u16();
    *rows = rc == wire::RC_SUCCESS ? count : 0;
    *ended = rc == wire::RC_NO_DATA || status == wire::RC_NO_DATA;
    if (rc != wire::RC_SUCCESS && !(rc == wire::RC_NO_DATA && count == 0))
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        if (r.u16() != kColumns)
            return false;
        for (int c = 0; c < kColumns; ++c) {
            r.take(3); // column number, NULL flag
            const uint32_t length = r.u32();
            const uint8_t* value = r.take(length);
            if (c == 0 && (length != 4 || !value ||
                           (uint32_t{value[0]} | uint32_t{value[1]} << 8 | uint32_t{value[2]} << 16 |
                            uint32_t{value[3]} << 24) != next_key))
                return false;
        }
        ++next_key;
    }
    return r.ok();
}

// Rows of one execution read in bulks with `depth` BulkFetch requests kept in flight on the session
// (the server answers in order): each reply's rows are checked, a new request goes out for each
// reply until the result ended, and the requests still out then must find no rows. 0 when an
// exchange or a check failed.
uint64_t pipelined_pass(Client& c, int depth) {
    std::vector<wire::Column> columns;
    if (c.session.exec_direct(c.statement, kBigQuery, &columns) != wire::RC_SUCCESS)
        return 0;
    wire::Writer w;
    w.u32(c.statement);
    const std::vector<uint8_t> request = w.bytes();
    // Requests go out in batches (one send each): a batch of depth at first, then half of it
    // whenever half of the replies came back.
    int inFlight = 0;
    auto refill = [&] {
        for (; inFlight < depth; ++inFlight)
            if (!c.session.send_request(wire::MSG_BULK_FETCH, request, inFlight + 1 < depth))
                return false;
        return true;
    };
    if (!refill())
        return 0;
    uint64_t n = 0;
    uint32_t next_key = 1;
    bool ended = false;
    std::vector<uint8_t> reply;
    while (inFlight > 0) {
        int rc = 0, rows = 0;
        bool last = false;
        if (!c.session.read_reply(&rc, &reply) || !check_bulk(reply, rc, next_key, &rows, &last))
            return 0;
        --inFlight;
        if (ended && rows != 0)
            return 0; // rows after the end
        n += static_cast<uint64_t>(rows);
        ended = ended || last;
        if (!ended && inFlight <= depth / 2 && !refill())
            return 0;
    }
    c.session.free_stmt(c.statement, 0);
    return n;
}

// Rows of one execution read one Fetch at a time; 0 when an exchange failed.
uint64_t fetch_pass(Client& c) {
    std::vector<wire::Column> columns;
    if (c.session.exec_direct(c.statement, kBigQuery, &columns) != wire::RC_SUCCESS)
        return 0;
    uint64_t n = 0;
    int rc;
    while ((rc = c.session.fetch_undecoded(c.statement, kColumns)) == wire::RC_SUCCESS)
        ++n;
    c.session.free_stmt(c.statement, 0);
    return rc == wire::RC_NO_DATA ? n : 0;
}

void BM_ServerFetch(benchmark::State& state) {
    static Servers servers;
    if (!servers.ready())
        return state.SkipWithError("a server did not start or the database did not open");
    int hdl = -1, params = 0;
    if (vrex_prepare(kBigQuery, &hdl, &params) != 0)
        return state.SkipWithError("prepare failed");
    int columns = vrex_num_result_columns(hdl);
    Client plain, secure;
    if (!plain.open(servers.address(false)) || !secure.open(servers.address(true)) ||
        !secure.session.secure())
        return state.SkipWithError("a wire session did not open");
    // CPU time per 20 rows of the engine alone (this process) and of the plain session's client
    // handler, whatever else the machine runs: what the server itself costs per bulk.
    const pid_t handler = child_of(servers.listener(false));
    if (handler <= 0 || cpu_ns(handler) < 0 || cpu_ns(getpid()) < 0 || sleeps(handler) < 0 ||
        sleeps(getpid()) < 0)
        return state.SkipWithError("the CPU time or task switches of a process cannot be read");
    auto cpu_of = [&](int which) { return which == 0 ? cpu_ns(getpid()) : cpu_ns(handler); };
    auto sleeps_of = [&](int which) { return which == 0 ? sleeps(getpid()) : sleeps(handler); };
    const int measured[] = {0, 1, 4}; // engine, bulkfetch, bulkfetch_pipelined
    double cpuPer20[5] = {0, 0, 0, 0, 0};
    double sleepsPer1000[5] = {-1, -1, -1, -1, -1};
    using Clock = std::chrono::steady_clock;
    const char* names[] = {"engine", "bulkfetch", "fetch", "secure_bulkfetch", "bulkfetch_pipelined"};
    constexpr int kReaders = 5;
    double best[kReaders] = {0, 0, 0, 0, 0};
    double floorUs = 0;
    for (auto _ : state) {
        double us = loopback_floor::loopback_round_trip_us(kBulkReplyBytes, kBigRecords / kBulkRows);
        if (us <= 0)
            return state.SkipWithError("the loopback round trip failed");
        floorUs = floorUs > 0 ? std::min(floorUs, us) : us;
        for (int which = 0; which < kReaders; ++which) {
            const double cpuStart = cpu_of(which), sleepsStart = sleeps_of(which);
            auto start = Clock::now();
            uint64_t n = which == 0   ? engine_pass(hdl, columns)
                         : which == 1 ? bulk_pass(plain)
                         : which == 2 ? fetch_pass(plain)
                         : which == 3 ? bulk_pass(secure)
                                      : pipelined_pass(plain, kInFlight);
            double secs = std::chrono::duration<double>(Clock::now() - start).count();
            if (n != kBigRecords)
                return state.SkipWithError("a pass did not deliver every record");
            best[which] = std::max(best[which], secs > 0 ? static_cast<double>(n) / secs : 0);
            const double us = (cpu_of(which) - cpuStart) / 1e3 / (static_cast<double>(n) / kBulkRows);
            cpuPer20[which] = cpuPer20[which] > 0 ? std::min(cpuPer20[which], us) : us;
            const double waits = (sleeps_of(which) - sleepsStart) * 1000 / static_cast<double>(n);
            sleepsPer1000[which] = sleepsPer1000[which] >= 0 ? std::min(sleepsPer1000[which], waits) : waits;
        }
    }
    vrex_drop_stmt(hdl);
    state.counters["loopback_rtt_us"] = floorUs;
    state.counters["bulkfetch_floor"] = kBulkRows * 1e6 / floorUs;
    state.counters["bulkfetch_floor/engine"] = best[0] > 0 ? kBulkRows * 1e6 / floorUs / best[0] : 0;
    state.counters["pipeline_depth"] = kInFlight;
    for (int which : measured) {
        state.counters[std::string(names[which]) + "_cpu_us_per_20_rows"] = cpuPer20[which];
        state.counters[std::string(names[which]) + "_sleeps_per_1000_rows"] = sleepsPer1000[which];
    }
    // The share of the engine's rate a server with a CPU of its own would give, pipelined.
    state.counters["bulkfetch_pipelined_cpu/engine_cpu"] = cpuPer20[4] > 0 ? cpuPer20[0] / cpuPer20[4] : 0;
    for (int i = 0; i < kReaders; ++i) {
        state.counters[names[i]] = best[i];
        if (i > 0)
            state.counters[std::string(names[i]) + "/engine"] = best[0] > 0 ? best[i] / best[0] : 0;
    }
}

BENCHMARK(BM_ServerFetch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
