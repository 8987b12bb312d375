// Statements created on a logged-in connection and paired with a server statement; freed by
// option, a drop marking the handle out of reach first.
#include "driver/stmt/stmt_alloc.h"

#include <sqlext.h>

#include <cstdio>
#include <new>

#include "common/alloc_seam.h"
#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"
#include "driver/handles/registry.h"
#include "driver/proto/messages.h"

namespace vrexdrv {

int32_t Statement::Allocate() {
    // A connection that never logged in, or logged out, has no session to pair the statement on.
    if (!connection->IsLoggedIn())
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ConnectionNotOpen);
    auto request = NewRequest<AllocStmtMessage>();
    if (!request)
        return SQL_ERROR;
    const int32_t rc = Ask(*request);
    if (rc != 0)
        return rc;
    server_id = SqlAbstractMessage::At<StatementId>(request->replyBody, 0)->value;
    // Later changes of the connection's defaults do not reach this statement.
    options = connection->statement_defaults;
    return 0;
}

int32_t Statement::FreeStmt(uint16_t option, int32_t* failure_kind) {
    DropPendingExecution();
    if (option == SQL_DROP || option == SQL_UNBIND) {
        for (ResultColumn* column = result_columns.First(); column; column = result_columns.Next())
            column->bound_column = nullptr;
        bound_columns.Clear();
        ClearRows();
        if (option == SQL_UNBIND)
            return 0;
    }
    // The server has told the end of this result: its close carries nothing to wait for.
    const bool ended = option == SQL_CLOSE && end_of_data != 0 && !fetch_failed && !read_ahead.Requested();
    // A closed cursor has no rows left to hand out.
    if (option == SQL_CLOSE)
        ClearRows();
    if (option == SQL_RESET_PARAMS) {
        parameters.Clear();
        return 0;
    }
    auto request = NewRequest<FreeStmtMessage>();
    if (!request)
        return SQL_ERROR;
    SqlAbstractMessage::At<FreeOptionElement>(request->requestBody, 0)->value = option;
    if (ended) {
        int32_t kind = FK_COMMUNICATION;
        if (close_ahead.Send(std::move(request), kind))
            return 0;
        if (failure_kind)
            *failure_kind = kind;
        return HandleMessageError(-1, kind);
    }
    return Ask(*request, failure_kind);
}

SQLRETURN vrex_AllocStmt(SQLHDBC connection, SQLHSTMT* output) {
    dbg_printf('A', 2, "%sAllocStmt: hdbc=%p", kLevel.handle_trace_prefix, connection);
    auto conn = Environments().FindConnection(connection);
    if (!conn)
        return SQL_INVALID_HANDLE;
    conn->ClearErrors();
    *output = SQL_NULL_HSTMT;
    if (conn->StatementCount() >= kMaxOpenStatements) {
        char detail[40];
        std::snprintf(detail, sizeof detail, "at most %d on a connection",
                      static_cast<int>(kMaxOpenStatements));
        return VREX_POST_DIAG_DETAIL(*conn, SQL_ERROR, Diag::TooManyStatements, detail);
    }
    std::unique_ptr<Statement> stmt;
    if (!alloc_seam_fails())
        stmt.reset(new (std::nothrow) Statement(conn.get()));
    if (!stmt)
        return VREX_POST_DIAG(*conn, SQL_ERROR, Diag::StatementAllocation);
    if (stmt->Allocate() != 0) {
        // The statement goes, its diagnostics stay readable on the connection.
        stmt->MoveErrorsTo(*conn);
        return SQL_ERROR;
    }
    *output = stmt.get();
    conn->AddStatement(std::move(stmt));
    dbg_printf('A', 2, " hstmt=%p", *output);
    return SQL_SUCCESS;
}

SQLRETURN vrex_FreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
    dbg_printf('A', 2, "%sFreeStmt: hstmt=%p, fOption=%u", kLevel.handle_trace_prefix, statement, option);
    const bool drop = option == SQL_DROP;
    auto stmt = Environments().FindStatement(statement, drop);
    if (!stmt) {
        dbg_printf('A', 1, "SQLFreeStmt: unknown hstmt=%p", statement);
        return SQL_ERROR;
    }
    stmt->ClearErrors();
    int32_t kind = FK_REPLY;
    int32_t rc = stmt->FreeStmt(option, &kind);
    // A session that is gone cannot hold the server's statement any more: the drop still frees it.
    const bool lost_session = kind == FK_COMMUNICATION || kind == FK_SHORT_REPLY;
    if (rc == SQL_ERROR && !(drop && lost_session)) {
        if (drop)
            stmt->freeing_mark.store(0);
        return SQL_ERROR;
    }
    if (drop) {
        Connection* conn = stmt->connection;
        conn->RemoveStatement(stmt.Release());
        return lost_session ? SQL_SUCCESS : rc;
    }
    return rc;
}

} // namespace vrexdrv
