// The ODBC scan as an application sees it: linked with the driver manager only, it connects to a
// data source, runs SELECT * FROM T1 or T16 and reads every row with one SQLFetch each, either
// into columns all bound as SQL_C_CHAR (mode bind; each buffer as wide as SQLDescribeCol's column
// size, at least 32 for numbers, whose text may be longer than their precision) or with
// SQLGetData per cell (mode getdata, pieces joined). Every value's text goes into the checksum;
// prints the line of scan_line.h. A truncated bound value is a failure, not a checksum. The
// program replaces the global operator new and exports it (the driver, loaded by the driver
// manager, binds to it), so the line carries the heap allocations per row made while fetching.
//
//   VREX_BENCH_PASSWORD=... bench_odbc_scan --dsn NAME --user NAME --table T1|T16 [--upto KEY]
//                                           [--mode bind|getdata]
//
// Threads: one.
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "scan_line.h"

// Every operator new of the process, the driver's included.
std::atomic<uint64_t> g_allocations{0};

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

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

// Each row's bound values into the checksum.
bool fetch_bound(SQLHSTMT stmt, std::vector<Bound>& bound, ScanTimes& times, ScanChecksum& sum) {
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
    }
    return rc == SQL_NO_DATA || report(SQL_HANDLE_STMT, stmt, "SQLFetch");
}

bool scan(const ScanOptions& options, const char* statement, ScanTimes& times, ScanChecksum& sum) {
    Handles h;
    auto start = Clock::now();
    if (!connect(h, options))
        return false;
    times.connect_s = seconds_since(start);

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
    const uint64_t allocations = g_allocations.load(std::memory_order_relaxed);
    if (!(bind ? fetch_bound(h.stmt, bound, times, sum) : fetch_getdata(h.stmt, times, sum)))
        return false;
    times.fetch_s = seconds_since(start);
    if (times.rows > 0)
        times.allocs_per_row =
            static_cast<double>(g_allocations.load(std::memory_order_relaxed) - allocations) /
            static_cast<double>(times.rows);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    return scan_main(
        argc, argv, true, [] {}, scan);
}
