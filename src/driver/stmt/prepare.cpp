// Preparation, the parameter count, the cursor name and the statement functions the driver does
// not offer.
#include <sqlext.h>

#include <cstring>

#include "common/alloc_seam.h"
#include "driver/base/trace.h"
#include "driver/proto/messages.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/stmt_alloc.h"
#include "driver/stmt/stmt_entry.h"

namespace vrexdrv {

// Prepares statement texts, passes cursor names to and from the server and answers the parameter
// count. Apart from ApiFreeStmt, which only forwards, the entry points resolve their handle
// through EnterStatement, directly or in a helper, and answer SQL_INVALID_HANDLE when it yields
// nothing. ApiPrepare reaches Statement::Prepare through RunWithText. A successful exchange there
// stores server_parameter_count, which ApiNumParams later reads without asking the server again.
SQLRETURN Statement::Prepare(const String& text) {
    auto request = NewRequest<PrepareMessage>();
    if (!request)
        return SQL_ERROR;
    // Servers that count parameter markers send the count after the description.
    NumberOfParametersElement* count = nullptr;
    if (connection->ServerHasNumParam()) {
        dbg_printf('A', 2, "Statement::Prepare - ServerHasNumParam()");
        auto element = alloc_new<NumberOfParametersElement>();
        if (!element)
            return PostMemoryError(__FILE__, __LINE__);
        // The reply body takes the element over, so this pointer is good only while request lives.
        // It stays null when no count was asked for, which is how the code after the exchange
        // tells the two cases apart.
        count = element.get();
        request->replyBody.Append(element.release());
    }
    // The old rows and column descriptions go before the exchange, so a prepare the server rejects
    // leaves no earlier result to fetch from.
    ClearResults();
    if (!SqlAbstractMessage::At<StatementElement>(request->requestBody, 0)->SetValue(text))
        return PostMemoryError(__FILE__, __LINE__);
    int32_t kind;
    const int32_t rc = Exchange(*request, kind);
    // A success with information (1) still describes the statement; its diagnostic is fetched.
    if (kind != FK_REPLY || (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO))
        return HandleMessageError(rc, kind);
    // -1 marks a count the server did not give and makes ApiNumParams fall back on the parameters
    // held by the statement; 0 is a real answer.
    server_parameter_count = count ? count->value : -1;
    if (SetResultDescription(*SqlAbstractMessage::At<ResultSetDescription>(request->replyBody, 0)) != 0)
        return SQL_ERROR;
    return HandleMessageError(rc, kind);
}

// The text is copied into a String that outlives the call of op, so op never works on the
// application's buffer. A failed copy is posted on the statement and op is not run.
SQLRETURN RunWithText(SQLHSTMT statement, const SQLCHAR* text, SQLINTEGER length,
                      SQLRETURN (Statement::*op)(const String&)) {
    const char* sql = reinterpret_cast<const char*>(text);
    TraceStringArg("szSqlStr", sql, length);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    String copy;
    if (!copy.SetString(sql, static_cast<int32_t>(length)))
        return TraceReturnCode(stmt->PostMemoryError(__FILE__, __LINE__));
    return TraceReturnCode(((*stmt).*op)(copy));
}

SQLRETURN ApiPrepare(SQLHSTMT statement, const SQLCHAR* text, SQLINTEGER length) {
    dbg_printf('A', 2, "SQLPrepare: hstmt=%p", statement);
    return RunWithText(statement, text, length, &Statement::Prepare);
}

SQLRETURN ApiNumParams(SQLHSTMT statement, SQLSMALLINT* count) {
    dbg_printf('A', 2, "SQLNumParams: hstmt=%p", statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // With a server count of 0 the answer is 0 even if three parameters are held; with -1 it is 3.
    const int32_t n =
        stmt->server_parameter_count >= 0 ? stmt->server_parameter_count : stmt->parameters.Count();
    dbg_printf('A', 2, " result=%hd", static_cast<short>(n));
    if (count)
        *count = static_cast<SQLSMALLINT>(n);
    return TraceReturnCode(SQL_SUCCESS);
}

SQLRETURN ApiFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
    return TraceReturnCode(vrex_FreeStmt(statement, option));
}

SQLRETURN ApiGetCursorName(SQLHSTMT statement, SQLCHAR* buffer, SQLSMALLINT buffer_length,
                           SQLSMALLINT* length) {
    dbg_printf('A', 2, "SQLGetCursorName: hstmt=%p", statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    auto request = stmt->NewRequest<GetCursorNameMessage>();
    const int32_t rc = request ? stmt->Ask(*request) : SQL_ERROR;
    if (rc != 0)
        return TraceReturnCode(rc);
    String name;
    if (!name.SetString(SqlAbstractMessage::At<CursorNameElement>(request->replyBody, 0)->value))
        return TraceReturnCode(stmt->PostMemoryError(__FILE__, __LINE__));
    // The full length without the terminator is reported before the buffer is looked at, so a
    // caller whose name is cut learns the room it needs.
    const uint32_t n = name.Length();
    if (length)
        *length = static_cast<SQLSMALLINT>(n);
    // Without a buffer only the length is asked for.
    if (!buffer)
        return TraceReturnCode(SQL_SUCCESS);
    // Strictly less leaves room for the terminator: a name of 9 fits a buffer of 10 and 10 bytes
    // are copied, while a name of 10 is cut to 9 characters and a terminator.
    if (buffer_length > 0 && n < static_cast<uint32_t>(buffer_length)) {
        std::memcpy(buffer, name.Text(), n + 1);
        return TraceReturnCode(SQL_SUCCESS);
    }
    // A length of zero or less writes nothing, not even a terminator, yet still reports
    // truncation.
    if (buffer_length > 0) {
        std::memcpy(buffer, name.Text(), static_cast<size_t>(buffer_length - 1));
        buffer[buffer_length - 1] = '\0';
    }
    return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_SUCCESS_WITH_INFO, Diag::DataTruncated));
}

SQLRETURN ApiSetCursorName(SQLHSTMT statement, const SQLCHAR* name, SQLSMALLINT length) {
    dbg_printf('A', 2, "SQLSetCursorName: hstmt=%p", statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    auto request = stmt->NewRequest<SetCursorNameMessage>();
    if (!request)
        return TraceReturnCode(SQL_ERROR);
    // The name goes into the request body before anything is sent, so a failed copy leaves the
    // server's cursor name as it was.
    if (!SqlAbstractMessage::At<CursorNameElement>(request->requestBody, 0)
             ->value.SetString(reinterpret_cast<const char*>(name), static_cast<int16_t>(length)))
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::CursorNameCopy));
    return TraceReturnCode(stmt->Ask(*request));
}

namespace {

// The handle is resolved first because the diagnostic needs a statement to be posted on.
SQLRETURN not_available(const char* name, SQLHSTMT statement, Diag id) {
    dbg_printf('A', 2, "%s: hstmt=%p", name, statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, id));
}

} // namespace

SQLRETURN ApiParamOptions(SQLHSTMT statement) {
    return not_available("SQLParamOptions", statement, Diag::ParamOptionsNotAvailable);
}

SQLRETURN ApiSetScrollOptions(SQLHSTMT statement) {
    return not_available("SQLSetScrollOptions", statement, Diag::ScrollOptionsNotAvailable);
}

} // namespace vrexdrv
