// A columnar report of 100,000 rows and eight columns written to /dev/null, against the same
// SELECT fetched through the driver with SQLBindCol and SQLFetch alone (every column bound as
// text, as the report needs it). Both run in this process through the ODBC 3 driver library the
// report engine links, against vrexodbcd and zvdbsrv on loopback. The goal: the report reaches 0.5
// or more of the driver's rows per second ("report/driver").
//
// Run from a Release build: build/rel/bench/bench_report_columnar. vrexodbcd and zvdbsrv are taken
// from the same build unless VREXODBCD and ZVDBSRV name them.
//
// Threads: the benchmark's one thread.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_rate.h"
#include "big_table.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/vrexodbcd_process.h"
#include "zvdbsrv_bench.h"

namespace {

constexpr int kColumns = 8;
constexpr const char* kConnect = "DSN=Big;UID=bench;PWD=bench";
// One page of any length, wide enough for the eight columns side by side.
const std::string kReportShape = " LENGTH = 0 WIDTH = 200;";
const std::string kReport = std::string("REPORT ") + kBigQuery + " INTO FILE '/dev/null'" + kReportShape;

// The database, vrexodbcd over it, and the client's private odbc.ini with the data source Big.
class Stack {
  public:
    Stack() {
        write_big_table(dir_);
        if (!start_bench_zvdbsrv(dir_, database_, "0x10"))
            return;
        const char* env = std::getenv("VREXODBCD");
        vrex_test::VrexodbcdSetup setup;
        setup.binary =
            env ? env
                : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../src/server/vrexodbcd")
                      .string();
        setup.config = "[config]\nService = 0/4\nNoDns = 1\n";
        setup.dsn = "[Big]\nDatabase = 127.0.0.1:" + std::to_string(database_.port()) +
                    "/BENCH\nLogin = bench\nPassword = bench\n";
        setup.users = "[bench]\nPassword = bench\n";
        int port = 0, http = 0;
        if (!vrex_test::start_vrexodbcd(odbc_dir_, setup, odbc_, &port, &http))
            return;
        client_.write("odbc.ini", "[Big]\nServer = 127.0.0.1\nService = " + std::to_string(port) + "\n");
        client_.write("vrexodbc.ini", "[Debug]\n");
        // The driver's files for this process only (the benchmark program ends with the stack).
        setenv("ODBCSYSINI", client_.path().c_str(), 1);
        setenv("ODBCINI", client_.file("odbc.ini").c_str(), 1);
        setenv("VREXODBC_INI", client_.file("vrexodbc.ini").c_str(), 1);
        started_ = true;
    }
    bool ready() const { return started_; }

  private:
    vrex_test::TempDir dir_{"vrex-bench"};
    vrex_test::TempDir odbc_dir_{"vrex-bench-odbc"};
    vrex_test::TempDir client_{"vrex-bench-client"};
    vrex_test::ServerProcess database_;
    vrex_test::ChildProcess odbc_;
    bool started_ = false;
};

Stack& stack() {
    static Stack s;
    return s;
}

double g_driver_rate = 0;

// The driver alone: one connection, the query executed and every row fetched into bound text
// buffers. The number of rows, or 0 when a call failed.
uint64_t driver_pass(SQLHDBC dbc) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        return 0;
    char buf[kColumns][64];
    SQLLEN ind[kColumns];
    uint64_t n = 0;
    bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)kBigQuery, SQL_NTS));
    for (int c = 0; ok && c < kColumns; ++c)
        ok = SQL_SUCCEEDED(
            SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buf[c], sizeof buf[c], &ind[c]));
    for (SQLRETURN rc; ok && SQL_SUCCEEDED(rc = SQLFetch(stmt));)
        ++n;
    benchmark::DoNotOptimize(buf);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok ? n : 0;
}

void BM_DriverFetch(benchmark::State& state) {
    if (!stack().ready()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)kConnect, SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
        state.SkipWithError("SQLDriverConnect failed");
    } else {
        uint64_t rows = 0;
        Rate rate(&g_driver_rate);
        for (auto _ : state) {
            uint64_t n = driver_pass(dbc);
            if (n != kBigRecords) {
                state.SkipWithError("the driver's pass did not read every row");
                break;
            }
            rows += n;
        }
        rate.Done(state, rows);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The engine's failure record as one line, for a skipped run.
std::string failure_text() {
    std::string text = "report failed, status " + std::to_string(rpt::q_status);
    if (rpt::qsession != nullptr) {
        const rpt::DbErrMgr& err = rpt::qsession->Err();
        for (int i = 0; i < err.ItemCount(); ++i)
            text += std::string(": ") + err.Msg(i);
    }
    return text;
}

int run(const std::string& text) {
    rpt::exec_string(text.data(), static_cast<int>(text.size()));
    return rpt::exec_run();
}

void BM_ReportColumnar(benchmark::State& state) {
    if (!stack().ready()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    if (rpt::engine_init(nullptr, nullptr) != 0 || run("CONNECT TO 'Big', 'UID=bench', 'PWD=bench';") != 0) {
        state.SkipWithError(failure_text().c_str());
        rpt::engine_exit();
        return;
    }
    // Once into a file, to see that the report has a line for every row before timing it.
    vrex_test::TempDir out("vrex-bench-report");
    if (run(std::string("REPORT ") + kBigQuery + " INTO FILE '" + out.file("report.txt") + "'" +
            kReportShape) != 0) {
        state.SkipWithError(failure_text().c_str());
        rpt::engine_exit();
        return;
    }
    std::string text = vrex_test::read_file(out.file("report.txt"));
    if (static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) < kBigRecords) {
        state.SkipWithError("the report has fewer lines than rows");
        rpt::engine_exit();
        return;
    }
    double report_rate = 0;
    uint64_t rows = 0;
    Rate rate(&report_rate);
    for (auto _ : state) {
        if (run(kReport) != 0) {
            state.SkipWithError(failure_text().c_str());
            break;
        }
        rows += kBigRecords;
    }
    rate.Done(state, rows);
    if (g_driver_rate > 0)
        state.counters["report/driver"] = report_rate / g_driver_rate;
    rpt::engine_exit();
}

BENCHMARK(BM_DriverFetch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReportColumnar)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
