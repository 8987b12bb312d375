// The ODBC 2 option functions: one table per handle kind routes each option number to the
// attribute worker or to its refusal; numbers outside the table take the function's own refusal.
#include "driver/options/option_calls2.h"

#include <sqlext.h>

#include <cstdint>
#include <cstring>

#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/handles/registry.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

namespace {

// Diag::Count: the attribute worker sets or reads the option (and refuses it where it does).
constexpr Diag kWorker = Diag::Count;

// A run of option numbers and what setting and reading them does.
struct OptionRoute {
    uint16_t first;
    uint16_t last;
    Diag set;
    Diag get;
};

// Connection options. Statement options set on a logged-in connection become its statements'
// defaults; none of them is read from a connection.
constexpr OptionRoute kConnectOptions[] = {
    {SQL_QUERY_TIMEOUT, SQL_USE_BOOKMARKS, kWorker, Diag::InvalidOption},
    {SQL_ACCESS_MODE, SQL_OPT_TRACEFILE, kWorker, kWorker},
    {SQL_TRANSLATE_DLL, SQL_TRANSLATE_OPTION, Diag::TranslationDllNotSupported,
     Diag::TranslationDllNotSupported},
    {SQL_TXN_ISOLATION, SQL_QUIET_MODE, kWorker, kWorker},
    {SQL_PACKET_SIZE, SQL_PACKET_SIZE, Diag::PacketSizeFixed, Diag::PacketSizeFixed},
    {SQL_ATTR_ENLIST_IN_DTC, SQL_ATTR_ENLIST_IN_DTC, kWorker, Diag::InvalidOption},
};
constexpr OptionRoute kOtherConnectOption = {0, 0, Diag::DriverNotCapable, Diag::InvalidOption};

// Statement options; the bookmark and the row number are only read.
constexpr OptionRoute kStmtOptions[] = {
    {SQL_QUERY_TIMEOUT, SQL_USE_BOOKMARKS, kWorker, kWorker},
    {SQL_GET_BOOKMARK, SQL_ROW_NUMBER, Diag::StatementOptionNotImplemented, kWorker},
    {SQL_ATTR_PARAMSET_SIZE, SQL_ATTR_PARAMSET_SIZE, kWorker, kWorker},
};
constexpr OptionRoute kOtherStmtOption = {0, 0, Diag::StatementOptionNotImplemented, Diag::InvalidOption};

template <size_t N>
const OptionRoute& route(const OptionRoute (&table)[N], SQLUSMALLINT option, const OptionRoute& other) {
    for (const OptionRoute& r : table)
        if (option >= r.first && option <= r.last)
            return r;
    return other;
}

// Read back as SQLULEN by the 64-bit interface; every other statement option is a 32-bit value.
bool wide_stmt_option(SQLUSMALLINT option) {
    return option == SQL_MAX_ROWS || option == SQL_MAX_LENGTH || option == SQL_ROWSET_SIZE;
}

// The connection an option call works on, its diagnostics cleared; empty for an unknown handle.
auto EnterConnection(SQLHDBC connection) {
    auto conn = Environments().FindConnection(connection);
    if (conn)
        conn->ClearErrors();
    return conn;
}

} // namespace

SQLRETURN ApiSetConnectOption(SQLHDBC connection, SQLUSMALLINT option, SQLULEN value) {
    dbg_printf('A', 2, "SQLSetConnectOption: hdbc=%p, fOption=%u", connection, static_cast<unsigned>(option));
    auto conn = EnterConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // Before the login the worker takes the login timeout alone.
    const OptionRoute& r = route(kConnectOptions, option, kOtherConnectOption);
    if (conn->IsLoggedIn() && r.set != kWorker)
        return TraceReturnCode(VREX_POST_DIAG(*conn, SQL_ERROR, r.set));
    return TraceReturnCode(conn->SetConnectAttr(option, value));
}

SQLRETURN ApiGetConnectOption(SQLHDBC connection, SQLUSMALLINT option, SQLPOINTER value) {
    dbg_printf('A', 2, "SQLGetConnectOption: hdbc=%p, fOption=%u", connection, static_cast<unsigned>(option));
    auto conn = EnterConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    const OptionRoute& r = route(kConnectOptions, option, kOtherConnectOption);
    if (r.get != kWorker)
        return TraceReturnCode(VREX_POST_DIAG(*conn, SQL_ERROR, r.get));
    return TraceReturnCode(conn->GetConnectAttr(option, value, kMaxOptionString));
}

SQLRETURN ApiSetStmtOption(SQLHSTMT statement, SQLUSMALLINT option, SQLULEN value) {
    dbg_printf('A', 2, "SQLSetStmtOption: hstmt=%p, fOption=%u, vParam=%lu", statement,
               static_cast<unsigned>(option), static_cast<unsigned long>(value));
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    const OptionRoute& r = route(kStmtOptions, option, kOtherStmtOption);
    if (r.set != kWorker)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, r.set));
    return TraceReturnCode(stmt->SetStmtAttr(option, value));
}

SQLRETURN ApiGetStmtOption(SQLHSTMT statement, SQLUSMALLINT option, SQLPOINTER value) {
    dbg_printf('A', 2, "SQLGetStmtOption: hstmt=%p, fOption=%u", statement, static_cast<unsigned>(option));
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    const OptionRoute& r = route(kStmtOptions, option, kOtherStmtOption);
    if (r.get != kWorker)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, r.get));
    SQLULEN answer = 0;
    const SQLRETURN rc = stmt->GetStmtAttr(option, &answer);
    if (value != nullptr && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)) {
        // An application's 32-bit variable is never written past its end.
        const uint32_t narrow = static_cast<uint32_t>(answer);
        if (wide_stmt_option(option))
            std::memcpy(value, &answer, sizeof answer);
        else
            std::memcpy(value, &narrow, sizeof narrow);
    }
    return TraceReturnCode(rc);
}

} // namespace vrexdrv
