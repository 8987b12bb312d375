// Connections per second as a client sees them, for bench/connect_rate.sh: each of --threads
// threads opens and closes connections in a loop for --seconds, and the program prints one line
// of scan_line.h's key=value form with the connections made, their rate and the median and 99th
// percentile of one connection's time. Failed connections are counted (and the first one's error
// shown on standard error); the run fails only when none succeeded.
//
// Mode odbc: SQLDriverConnect and SQLDisconnect through the driver manager with the connection
// string (any driver: ours, or another server's for comparison); an application's whole login.
// Mode wire: a TCP connection to vrexodbcd and its handshake, then the close: how fast the
// listener accepts and a client handler is ready to answer, without a login; with --login, the
// handshake and a login to the data source as the user (DSN/USER/PASSWORD), without the driver.
//
//   bench_connect_rate --mode odbc --connect "DSN=...;UID=...;PWD=..." [--threads N] [--seconds S]
//   bench_connect_rate --mode wire --server HOST:PORT [--login DSN/USER/PASSWORD] [--threads N]
//                      [--seconds S]
//
// Threads: --threads workers, each with its own handles; the main thread waits for them.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wireclient/wire_session.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string mode;
    std::string connect; // odbc: the connection string
    std::string server;  // wire: host:port
    std::string login;   // wire: DSN/USER/PASSWORD, or empty for none
    int threads = 1;
    double seconds = 3;
};

// What one worker saw.
struct Tally {
    std::vector<double> ms; // each successful connection's time
    long failures = 0;
    std::string first_error;
};

std::string odbc_error(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {0};
    SQLCHAR text[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    return "no diagnostic";
}

void fail(Tally* tally, const std::string& error) {
    if (tally->failures++ == 0)
        tally->first_error = error;
}

void odbc_worker(const Options& options, Clock::time_point end, Tally* tally) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
        !SQL_SUCCEEDED(
            SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        fail(tally, "handles");
        return;
    }
    std::vector<SQLCHAR> text(options.connect.begin(), options.connect.end());
    text.push_back(0);
    while (Clock::now() < end) {
        const Clock::time_point start = Clock::now();
        SQLCHAR out[1024];
        SQLSMALLINT out_len = 0;
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text.data(), SQL_NTS, out, sizeof out, &out_len,
                                            SQL_DRIVER_NOPROMPT))) {
            fail(tally, "SQLDriverConnect: " + odbc_error(SQL_HANDLE_DBC, dbc));
            continue;
        }
        if (!SQL_SUCCEEDED(SQLDisconnect(dbc))) {
            fail(tally, "SQLDisconnect: " + odbc_error(SQL_HANDLE_DBC, dbc));
            continue;
        }
        tally->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void wire_worker(const Options& options, Clock::time_point end, Tally* tally) {
    while (Clock::now() < end) {
        const Clock::time_point start = Clock::now();
        wire::Session session;
        if (!session.open(options.server, {})) {
            fail(tally, session.error());
            continue;
        }
        if (!options.login.empty()) {
            const size_t a = options.login.find('/'), b = options.login.find('/', a + 1);
            if (b == std::string::npos ||
                session.connect(options.login.substr(0, a), options.login.substr(a + 1, b - a - 1),
                                options.login.substr(b + 1)) != wire::RC_SUCCESS) {
                fail(tally, "login refused: " + session.error());
                continue;
            }
        }
        session.close();
        tally->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
}

double percentile(std::vector<double>& values, double p) {
    if (values.empty())
        return 0;
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

bool parse(int argc, char** argv, Options* options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--mode")
            options->mode = value;
        else if (key == "--connect")
            options->connect = value;
        else if (key == "--server")
            options->server = value;
        else if (key == "--login")
            options->login = value;
        else if (key == "--threads")
            options->threads = std::atoi(value.c_str());
        else if (key == "--seconds")
            options->seconds = std::atof(value.c_str());
        else
            return false;
    }
    if (argc % 2 != 1 || options->threads < 1 || options->seconds <= 0)
        return false;
    return (options->mode == "odbc" && !options->connect.empty()) ||
           (options->mode == "wire" && !options->server.empty());
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: bench_connect_rate --mode odbc --connect TEXT | --mode wire --server HOST:PORT "
                     "[--threads N] [--seconds S]\n");
        return 2;
    }
    std::vector<Tally> tallies(static_cast<size_t>(options.threads));
    std::vector<std::thread> workers;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    for (Tally& tally : tallies)
        workers.emplace_back(options.mode == "odbc" ? odbc_worker : wire_worker, std::cref(options), end,
                             &tally);
    for (std::thread& worker : workers)
        worker.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    long failures = 0;
    std::string first_error;
    for (Tally& tally : tallies) {
        all.insert(all.end(), tally.ms.begin(), tally.ms.end());
        failures += tally.failures;
        if (first_error.empty())
            first_error = tally.first_error;
    }
    if (all.empty() || failures > 0) {
        std::fprintf(stderr, "%ld of %zu connections failed: %s\n", failures, all.size() + failures,
                     first_error.c_str());
        if (all.empty())
            return 1;
    }
    const double p50 = percentile(all, 0.5), p99 = percentile(all, 0.99);
    std::printf("connects=%zu failures=%ld seconds=%.3f per_s=%.1f p50_ms=%.3f p99_ms=%.3f\n", all.size(),
                failures, seconds, static_cast<double>(all.size()) / seconds, p50, p99);
    return 0;
}
