// The ODBC scan as an application sees it: linked with the driver manager only, it connects to a
// data source, runs SELECT * FROM T1 or T16 and reads every row with one SQLFetch each, either
// into columns all bound as SQL_C_CHAR (mode bind; each buffer as wide as SQLDescribeCol's column
// size, at least 32 for numbers, whose text may be longer than their precision) or with
// SQLGetData per cell (mode getdata, pieces joined). Every value's text goes into the checksum;
// prints the line of scan_line.h. A truncated bound value is a failure, not a checksum. The heap
// allocations of the whole process (alloc_count.h) are counted over the steady-state rows.
//
// Mode lookup (table M1) times prepared key lookups as an application makes them: SQLExecute with
// a new key, SQLFetch until no data, SQLFreeStmt(SQL_CLOSE); every lookup must find its one row.
// Its line adds the median and 99th percentile of the lookups and, measured in the same run, the
// bare loopback round trip of loopback_floor.h.
//
//   VREX_BENCH_PASSWORD=... bench_odbc_scan --dsn NAME --user NAME --table T1|T16 [--upto KEY]
//                                           [--mode bind|getdata]
//   VREX_BENCH_PASSWORD=... bench_odbc_scan --dsn NAME --user NAME --table M1 --upto ROWS --mode lookup
//
// Threads: one.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "loopback_floor.h"
#include "scan_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first diagnostic of a handle on standard error; always false.
bool report(SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    SQLCHAR state[6] = {0};
    SQLCHAR text[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        std::fprintf(stderr, "%s failed: %s (%d) %s\n", what, state, static_cast<int>(native), text);
    else
        std::fprintf(stderr, "%s failed\n", what);
    return false;
}

// The handles of one scan, freed in reverse order.
struct Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool connected = false;
    ~Handles() {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (connected)
            SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

bool connect(Handles& h, const ScanOptions& options) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)) ||
        !SQL_SUCCEEDED(
            SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc)))
        return report(SQL_HANDLE_ENV, h.env, "allocating the connection");
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
    if (!SQL_SUCCEEDED(SQLConnect(h.dbc, text(options.dsn), SQL_NTS, text(options.user), SQL_NTS,
                                  text(options.password), SQL_NTS)))
        return report(SQL_HANDLE_DBC, h.dbc, "SQLConnect");
    h.connected = true;
    return true;
}

// One bound column: its buffer and its length or indicator.
struct Bound {
    std::vector<char> buffer;
    SQLLEN indicator = 0;
};

bool bind_columns(SQLHSTMT stmt, int cols, std::vector<Bound>& bound) {
    bound.resize(static_cast<size_t>(cols));
    for (int c = 1; c <= cols; ++c) {
        SQLCHAR name[128];
        SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(c), name, sizeof name, &name_length,
                                          &type, &size, &digits, &nullable)))
            return report(SQL_HANDLE_STMT, stmt, "SQLDescribeCol");
        const bool text = type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR;
        const size_t width = (text || size >= 32 ? size : 32) + 1;
        Bound& b = bound[static_cast<size_t>(c - 1)];
        b.buffer.resize(width);
        if (!SQL_SUCCEEDED(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, b.buffer.data(),
                                      static_cast<SQLLEN>(width), &b.indicator)))
            return report(SQL_HANDLE_STMT, stmt, "SQLBindCol");
    }
    return true;
}

// The heap allocations of the rows after the first kSteadyFrom: Row() after each row is taken.
class SteadyCount {
  public:
    explicit SteadyCount(ScanTimes& times) : times_(times) {}
    void Row() {
        if (times_.rows == kSteadyFrom)
            start_ = heap_allocations();
        else if (times_.rows > kSteadyFrom)
            last_ = heap_allocations();
    }
    ~SteadyCount() {
        if (start_ >= 0 && times_.rows > kSteadyFrom) {
            times_.allocations = last_ - start_;
            times_.counted_rows = times_.rows - kSteadyFrom;
        }
    }

  private:
    ScanTimes& times_;
    int64_t start_ = -1;
    int64_t last_ = -1;
};

// Each row's bound values into the checksum.
bool fetch_bound(SQLHSTMT stmt, std::vector<Bound>& bound, ScanTimes& times, ScanChecksum& sum) {
    SteadyCount steady(times);
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        for (size_t c = 0; c < bound.size(); ++c) {
            const Bound& b = bound[c];
            if (b.indicator == SQL_NULL_DATA) {
                sum.null();
                continue;
            }
            if (b.indicator < 0 || static_cast<size_t>(b.indicator) >= b.buffer.size()) {
                std::fprintf(stderr, "row %llu column %zu: length %ld does not fit its buffer of %zu\n",
                             static_cast<unsigned long long>(times.rows + 1), c + 1,
                             static_cast<long>(b.indicator), b.buffer.size());
                return false;
            }
            sum.value(b.buffer.data(), static_cast<uint32_t>(b.indicator));
        }
        ++times.rows;
        steady.Row();
    }
    return rc == SQL_NO_DATA || report(SQL_HANDLE_STMT, stmt, "SQLFetch");
}

// One cell read with SQLGetData into value, piece after piece; false on a failure. *null tells a
// NULL value.
bool get_cell(SQLHSTMT stmt, int col, std::string& value, bool* null) {
    char piece[256];
    value.clear();
    *null = false;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc =
            SQLGetData(stmt, static_cast<SQLUSMALLINT>(col), SQL_C_CHAR, piece, sizeof piece, &indicator);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc))
            return report(SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (indicator == SQL_NULL_DATA) {
            *null = true;
            return true;
        }
        // A piece that did not fit fills the buffer but its terminator; the last one is whole.
        const size_t n = rc == SQL_SUCCESS_WITH_INFO || indicator == SQL_NO_TOTAL ||
                                 static_cast<size_t>(indicator) >= sizeof piece
                             ? sizeof piece - 1
                             : static_cast<size_t>(indicator);
        value.append(piece, n);
        if (rc == SQL_SUCCESS)
            return true;
    }
}

bool fetch_getdata(SQLHSTMT stmt, ScanTimes& times, ScanChecksum& sum) {
    SteadyCount steady(times);
    std::string value;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        for (int c = 1; c <= times.cols; ++c) {
            bool null = false;
            if (!get_cell(stmt, c, value, &null))
                return false;
            if (null)
                sum.null();
            else
                sum.value(value.data(), static_cast<uint32_t>(value.size()));
        }
        ++times.rows;
        steady.Row();
    }
    return rc == SQL_NO_DATA || report(SQL_HANDLE_STMT, stmt, "SQLFetch");
}

constexpr int kWarmLookups = 200;
constexpr int kTimedLookups = 10000;
constexpr size_t kLoopbackReply = 128; // about a one-row lookup's reply
constexpr int kLoopbackTrips = 10000;

// The key of the i-th lookup: spread over 1 to highest, every one present.
SQLINTEGER lookup_key(int i, long long highest) {
    return static_cast<SQLINTEGER>(static_cast<long long>(i) * 7919 % highest + 1);
}

// One lookup of the prepared statement with *key bound: exactly one row into the checksum.
bool lookup_once(SQLHSTMT stmt, std::vector<Bound>& bound, ScanTimes& times, ScanChecksum& sum) {
    if (!SQL_SUCCEEDED(SQLExecute(stmt)))
        return report(SQL_HANDLE_STMT, stmt, "SQLExecute");
    const uint64_t before = times.rows;
    if (!fetch_bound(stmt, bound, times, sum))
        return false;
    if (!SQL_SUCCEEDED(SQLFreeStmt(stmt, SQL_CLOSE)))
        return report(SQL_HANDLE_STMT, stmt, "SQLFreeStmt");
    if (times.rows != before + 1) {
        std::fprintf(stderr, "a lookup found %llu rows, not one\n",
                     static_cast<unsigned long long>(times.rows - before));
        return false;
    }
    return true;
}

// Prepared key lookups: warm-up ones, then timed ones; their median and 99th percentile.
bool lookups(SQLHSTMT stmt, const ScanOptions& options, const char* statement, ScanTimes& times,
             ScanChecksum& sum) {
    if (options.upto < 1) {
        std::fprintf(stderr, "lookups need --upto, the highest key\n");
        return false;
    }
    auto start = Clock::now();
    SQLINTEGER key = 0;
    SQLLEN key_length = sizeof key;
    if (!SQL_SUCCEEDED(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement)), SQL_NTS)) ||
        !SQL_SUCCEEDED(
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, &key_length)))
        return report(SQL_HANDLE_STMT, stmt, "SQLPrepare");
    SQLSMALLINT cols = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &cols)))
        return report(SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    times.cols = cols;
    std::vector<Bound> bound;
    if (!bind_columns(stmt, cols, bound))
        return false;
    times.execute_s = seconds_since(start);

    std::vector<double> us;
    us.reserve(kTimedLookups);
    start = Clock::now();
    for (int i = 0; i < kWarmLookups + kTimedLookups; ++i) {
        key = lookup_key(i, options.upto);
        const auto begin = Clock::now();
        if (!lookup_once(stmt, bound, times, sum))
            return false;
        if (i >= kWarmLookups)
            us.push_back(seconds_since(begin) * 1e6);
    }
    times.fetch_s = seconds_since(start);
    times.allocations = -1; // counted per scan, not per lookup
    std::sort(us.begin(), us.end());
    times.lookups = us.size();
    times.p50_us = us[us.size() / 2];
    times.p99_us = us[us.size() * 99 / 100];
    return true;
}

bool scan(const ScanOptions& options, const char* statement, ScanTimes& times, ScanChecksum& sum) {
    const bool lookup = std::strcmp(options.mode, "lookup") == 0;
    if (lookup &&
        (times.loopback_us = loopback_floor::loopback_round_trip_us(kLoopbackReply, kLoopbackTrips)) <= 0) {
        std::fprintf(stderr, "the loopback round trip failed\n");
        return false;
    }
    Handles h;
    auto start = Clock::now();
    if (!connect(h, options))
        return false;
    times.connect_s = seconds_since(start);
    if (lookup) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt)))
            return report(SQL_HANDLE_DBC, h.dbc, "allocating the statement");
        return lookups(h.stmt, options, statement, times, sum);
    }

    start = Clock::now();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt)))
        return report(SQL_HANDLE_DBC, h.dbc, "allocating the statement");
    if (!SQL_SUCCEEDED(
            SQLExecDirect(h.stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement)), SQL_NTS)))
        return report(SQL_HANDLE_STMT, h.stmt, "SQLExecDirect");
    SQLSMALLINT cols = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(h.stmt, &cols)))
        return report(SQL_HANDLE_STMT, h.stmt, "SQLNumResultCols");
    times.cols = cols;
    const bool bind = std::strcmp(options.mode, "bind") == 0;
    std::vector<Bound> bound;
    if (bind && !bind_columns(h.stmt, cols, bound))
        return false;
    times.execute_s = seconds_since(start);

    start = Clock::now();
    if (!(bind ? fetch_bound(h.stmt, bound, times, sum) : fetch_getdata(h.stmt, times, sum)))
        return false;
    times.fetch_s = seconds_since(start);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    return scan_main(
        argc, argv, true, [] {}, scan);
}
