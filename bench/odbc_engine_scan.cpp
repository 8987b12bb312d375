// The engine's own scan of the ODBC scan's tables, in one process: the database opened through the
// engine's interface straight on zvdbsrv (no vrexodbcd, no driver), the same statement prepared,
// executed and read with vrex_fetch and vrex_get_result of every column. This is the rate the
// whole ODBC road is set against. Every value's bytes as the engine hands them out go into the
// checksum (binary, so it is compared only between runs of this program); prints the line of
// scan_line.h.
//
//   bench_odbc_engine_scan --dsn HOST:PORT/BENCH --user NAME --table T1|T16 [--upto KEY]
//
// Threads: one.
#include <chrono>
#include <cstdio>

#include "engine/util/nls_ctype.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"
#include "scan_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// The engine's session for one scan: set up and opened on construction, closed on destruction.
class EngineSession {
  public:
    explicit EngineSession(const char* database) {
        vrex_init();
        nls_set_charset("ISO8859-1");
        open_ = vrex_open_db("IMAGE6", database, 0, 0, nullptr, nullptr, nullptr) == 0;
    }
    ~EngineSession() {
        vrex_close_db();
        vrex_exit();
    }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;
    bool open() const { return open_; }

  private:
    bool open_ = false;
};

bool scan(const ScanOptions& options, const char* statement, ScanTimes& times, ScanChecksum& sum) {
    auto start = Clock::now();
    EngineSession session(options.dsn);
    if (!session.open()) {
        std::fprintf(stderr, "opening %s failed\n", options.dsn);
        return false;
    }
    times.connect_s = seconds_since(start);

    start = Clock::now();
    int hdl = -1;
    int params = 0;
    if (vrex_prepare(statement, &hdl, &params) != 0 || vrex_execute(hdl, nullptr) != 0) {
        std::fprintf(stderr, "preparing or executing %s failed\n", statement);
        return false;
    }
    times.cols = vrex_num_result_columns(hdl);
    times.execute_s = seconds_since(start);

    start = Clock::now();
    while (vrex_fetch(hdl) == 0) {
        for (int c = 0; c < times.cols; ++c) {
            ResultValue v;
            if (vrex_get_result(hdl, c, &v) != 0) {
                std::fprintf(stderr, "vrex_get_result of row %llu column %d failed\n",
                             static_cast<unsigned long long>(times.rows + 1), c + 1);
                return false;
            }
            if (v.null_flag)
                sum.null();
            else
                sum.value(v.data, static_cast<uint32_t>(v.size));
        }
        ++times.rows;
    }
    times.fetch_s = seconds_since(start);
    vrex_close_stmt(hdl);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    return scan_main(
        argc, argv, false, [] {}, scan);
}
