// What the report benchmarks share: the table BIG served by zvdbsrv with vrexodbcd in front of it
// and the client's private odbc.ini naming the data source Big; the driver's own fetch of the
// query through SQLBindCol and SQLFetch alone (every column bound as text, as a report needs it),
// whose rows per second the report benchmarks divide by; scripts run through the report engine and
// its failure record as one line. Everything runs in this process through the ODBC 3 driver
// library the report engine links (never the driver manager).
//
// Threads: the benchmark's one thread.
#pragma once

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_rate.h"
#include "big_table.h"
#include "big_vrexodbcd.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/vrexodbcd_process.h"
#include "zvdbsrv_bench.h"

inline constexpr int kBigColumns = 8;
inline constexpr const char* kBigConnect = "DSN=Big;UID=bench;PWD=bench";

// The database, vrexodbcd over it, and the client's private odbc.ini with the data source Big.
// vrexodbcd and zvdbsrv are taken from the benchmark's own build unless VREXODBCD and ZVDBSRV name
// them.
class BigStack {
  public:
    BigStack() {
        write_big_table(dir_);
        if (!start_bench_zvdbsrv(dir_, database_, "0x10"))
            return;
        vrex_test::VrexodbcdSetup setup =
            big_vrexodbcd_setup("127.0.0.1:" + std::to_string(database_.port()) + "/BENCH");
        setup.config = "[config]\nService = 0/4\nNoDns = 1\n";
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

inline BigStack& big_stack() {
    static BigStack s;
    return s;
}

// The driver alone: the query executed and every row fetched into bound text buffers. The number
// of rows, or 0 when a call failed.
inline uint64_t driver_pass(SQLHDBC dbc) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
        return 0;
    char buf[kBigColumns][64];
    SQLLEN ind[kBigColumns];
    uint64_t n = 0;
    bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)kBigQuery, SQL_NTS));
    for (int c = 0; ok && c < kBigColumns; ++c)
        ok = SQL_SUCCEEDED(
            SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buf[c], sizeof buf[c], &ind[c]));
    for (SQLRETURN rc; ok && SQL_SUCCEEDED(rc = SQLFetch(stmt));)
        ++n;
    benchmark::DoNotOptimize(buf);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok ? n : 0;
}

// The timed loop of the driver's fetch over one connection; its rows per second go to *rate_out.
inline void driver_fetch(benchmark::State& state, double* rate_out) {
    if (!big_stack().ready()) {
        state.SkipWithError("the servers did not start");
        return;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)kBigConnect, SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
        state.SkipWithError("SQLDriverConnect failed");
    } else {
        uint64_t rows = 0;
        Rate rate(rate_out);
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
inline std::string report_failure_text() {
    std::string text = "report failed, status " + std::to_string(rpt::q_status);
    if (rpt::qsession != nullptr) {
        const rpt::DbErrMgr& err = rpt::qsession->Err();
        for (int i = 0; i < err.ItemCount(); ++i)
            text += std::string(": ") + err.Msg(i);
    }
    return text;
}

// Runs a script's text through the engine; its result.
inline int run_report_script(const std::string& text) {
    rpt::exec_string(text.data(), static_cast<int>(text.size()));
    return rpt::exec_run();
}

// Starts the engine and connects it to Big; false, with the state skipped, when either failed.
inline bool connect_report_engine(benchmark::State& state) {
    if (!big_stack().ready()) {
        state.SkipWithError("the servers did not start");
        return false;
    }
    if (rpt::engine_init(nullptr, nullptr) != 0 ||
        run_report_script("CONNECT TO 'Big', 'UID=bench', 'PWD=bench';") != 0) {
        state.SkipWithError(report_failure_text().c_str());
        rpt::engine_exit();
        return false;
    }
    return true;
}

// Skips the benchmark with why and stops the engine.
inline void skip_report(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
    rpt::engine_exit();
}

// The timed loop of a script run by the connected engine: its rows per second divided by the
// driver's (when that was measured) become the counter named ratio; the engine is stopped after.
inline void time_report_script(benchmark::State& state, const std::string& script, double driver_rate,
                               const char* ratio) {
    double report_rate = 0;
    uint64_t rows = 0;
    Rate rate(&report_rate);
    for (auto _ : state) {
        if (run_report_script(script) != 0) {
            state.SkipWithError(report_failure_text().c_str());
            break;
        }
        rows += kBigRecords;
    }
    rate.Done(state, rows);
    if (driver_rate > 0)
        state.counters[ratio] = report_rate / driver_rate;
    rpt::engine_exit();
}
