// The execution entry points, and SQLNativeSql, which the driver does not offer.
#include <sqlext.h>

#include <algorithm>
#include <limits>

#include "driver/base/trace.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/stmt_entry.h"

namespace vrexdrv {

// The member pointer is all that tells this call from SQLPrepare: RunWithText copies the text and
// runs the chosen method on the statement.
SQLRETURN ApiExecDirect(SQLHSTMT statement, const SQLCHAR* text, SQLINTEGER length) {
    dbg_printf('A', 2, "SQLExecDirect: HSTMT=%p", statement);
    return RunWithText(statement, text, length, &Statement::ExecDirect);
}

SQLRETURN ApiExecute(SQLHSTMT statement) {
    dbg_printf('A', 2, "SQLExecute: HSTMT=%p", statement);
    // The returned holder keeps the connection's call lock until this function returns, so the
    // whole exchange with the server runs under it.
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(stmt->Execute());
}

SQLRETURN ApiParamData(SQLHSTMT statement, SQLPOINTER* token) {
    dbg_printf('A', 2, "SQLParamData: hstmt=%p", statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(stmt->ParamData(token));
}

SQLRETURN ApiPutData(SQLHSTMT statement, SQLPOINTER data, SQLLEN length) {
    // Later steps count in 32 bits, so a wider length is brought to the nearest limit: 5000000000
    // becomes 2147483647. SQL_NULL_DATA (-1) and SQL_NTS (-3) pass unchanged.
    const SQLLEN clamped =
        std::clamp<SQLLEN>(length, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    dbg_printf('A', 2, "SQLPutData: hstmt=%p, rgbValue=%p, cbValue=%d", statement, data,
               static_cast<int>(clamped));
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(stmt->PutData(data, clamped));
}

SQLRETURN ApiCancel(SQLHSTMT statement) {
    dbg_printf('A', 2, "SQLCancel: hstmt=%p", statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // Cancelling is closing, done under the same call lock: it waits for a call another thread has
    // in progress on this connection and does not interrupt it.
    return TraceReturnCode(stmt->FreeStmt(SQL_CLOSE));
}

SQLRETURN ApiNativeSql(SQLHDBC connection, const SQLCHAR* text, SQLINTEGER length) {
    dbg_printf('A', 2, "SQLNativeSql: hdbc=%p", connection);
    const char* sql = reinterpret_cast<const char*>(text);
    TraceStringArg("szSqlStrIn", sql, length);
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // EnterStatement clears a statement's diagnostics; a connection looked up directly needs it
    // done here, or older entries would stand beside this call's refusal.
    conn->ClearErrors();
    String copy;
    if (!copy.SetString(sql, static_cast<int32_t>(length)))
        return TraceReturnCode(conn->PostMemoryError(__FILE__, __LINE__));
    return TraceReturnCode(VREX_POST_DIAG(*conn, SQL_ERROR, Diag::NativeSqlNotAvailable));
}

} // namespace vrexdrv
