// SQLGetData and the fetch entry points: a column's value of the current row into an application
// buffer, whole or in pieces; scrolling other than to the next row and positioning are refused.
#include <sqlext.h>

#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/proto/messages.h"
#include "driver/results/deliver.h"
#include "driver/stmt/c_types.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/stmt_entry.h"

namespace vrexdrv {

namespace {

bool is_datetime_c_type(int32_t c_type) {
    switch (c_type) {
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
        return true;
    default:
        return false;
    }
}

bool is_any(int32_t c_type, std::initializer_list<int32_t> types) {
    for (int32_t t : types)
        if (t == c_type)
            return true;
    return false;
}

// Whether SQLGetData converts a column of sql_type to c_type (a supported C type).
bool suits(int32_t sql_type, int32_t c_type) {
    if (IsNumberSqlType(sql_type) || sql_type == SQL_BIT)
        return !is_datetime_c_type(c_type);
    switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return true;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return is_any(c_type, {SQL_C_CHAR, SQL_C_DATE, SQL_C_TYPE_DATE, SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP,
                               SQL_C_BINARY, SQL_C_DEFAULT});
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return is_any(c_type, {SQL_C_CHAR, SQL_C_TIME, SQL_C_TYPE_TIME, SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP,
                               SQL_C_BINARY, SQL_C_DEFAULT});
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return c_type == SQL_C_CHAR || c_type == SQL_C_BINARY || c_type == SQL_C_DEFAULT ||
               is_datetime_c_type(c_type);
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return is_any(c_type, {SQL_C_CHAR, SQL_C_BINARY, SQL_C_DEFAULT});
    default:
        return false;
    }
}

// Statement::GetData for a value of the current row asked for with the C type of the previous
// call on its column; any other call takes the whole of GetData. Inline in the entry point: the
// call of nearly every value.
SQLRETURN get_data_again(Statement& stmt, uint16_t number, int32_t c_type, void* buffer,
                         int32_t buffer_length, SQLLEN* length_indicator) {
    ResultColumn* column = stmt.ColumnAt(number);
    if (column == nullptr || c_type != column->get_data_c_type || c_type == 0 || !stmt.has_current_row ||
        !column->HasValue())
        return stmt.GetData(number, c_type, buffer, buffer_length, length_indicator);
    column->flags |= ResultColumn::kRequested;
    return DeliverValue(*column, column->Value(), c_type, buffer, buffer_length, length_indicator,
                        DeliveryMode::GetData, stmt);
}

} // namespace

SQLRETURN Statement::GetData(uint16_t number, int32_t c_type, void* buffer, int32_t buffer_length,
                             SQLLEN* length_indicator) {
    if (number == 0)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::BookmarksNotSupported);
    ResultColumn* column = ColumnAt(number);
    if (!column)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ColumnNumberOutOfRange);
    if (c_type != column->get_data_c_type || c_type == 0) {
        if (!IsSupportedCType(c_type))
            return VREX_POST_DIAG(*this, SQL_ERROR, Diag::DataTypeNotSupported);
        if (!suits(column->SqlType(), c_type))
            return VREX_POST_DIAG(*this, SQL_ERROR, Diag::InvalidConversionRequested);
        column->get_data_c_type = c_type;
    }
    if (!has_current_row)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::NoCurrentRow);
    if (!column->HasValue()) {
        // A batch keeps every value of its rows; only a single-row fetch can leave one out.
        if (connection->UseBulkFetch())
            return VREX_POST_DIAG(*this, SQL_ERROR, Diag::NoCurrentRow);
        auto request = NewRequest<GetDataMessage>();
        if (!request)
            return SQL_ERROR;
        SqlAbstractMessage::At<ColumnNumberElement>(request->requestBody, 0)->value =
            static_cast<int16_t>(number);
        const int32_t rc = Ask(*request);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            return rc;
        // Kept for the pieces that follow, so one request serves the whole value.
        auto* value = SqlAbstractMessage::At<FetchData>(request->replyBody, 0);
        column->KeepOwned(
            std::unique_ptr<FetchData>(static_cast<FetchData*>(request->replyBody.Unlink(value))));
    }
    column->flags |= ResultColumn::kRequested;
    return DeliverValue(*column, column->Value(), c_type, buffer, buffer_length, length_indicator,
                        DeliveryMode::GetData, *this);
}

SQLRETURN ApiGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER buffer,
                     SQLLEN buffer_length, SQLLEN* length_indicator) {
    const int32_t length = ClampLength(buffer_length);
    // The call of nearly every value: untraced, on the statement called last.
    if (!dbg_active()) {
        if (Statement* stmt = EnterRecentStatement(statement)) {
            std::lock_guard<CallLock> hold(stmt->connection->this_mutex, std::adopt_lock);
            return get_data_again(*stmt, column, c_type, buffer, length, length_indicator);
        }
    }
    if (dbg_active()) {
        dbg_printf('A', 2, "SQLGetData: hstmt=%p, icol=%u", statement, column);
        dbg_printf('A', 2, " fCType=%d, rgbValue=%p, cbValueMax=%d", c_type, buffer, length);
    }
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(stmt->GetData(column, c_type, buffer, length, length_indicator));
}

SQLRETURN ApiFetch(SQLHSTMT statement) {
    if (dbg_active())
        dbg_printf('A', 2, "SQLFetch: hstmt=%p", statement);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(stmt->Fetch());
}

namespace {

// The refusal of an orientation other than next: one refusal for all, or (ODBC 2) the scrolling
// orientations told from the ones that do not exist.
Diag scroll_refusal(SQLSMALLINT orientation) {
    if (!kLevel.fetch_scroll_orientation_kinds)
        return Diag::FetchScrollNotAvailable;
    switch (orientation) {
    case SQL_FETCH_FIRST:
    case SQL_FETCH_LAST:
    case SQL_FETCH_PRIOR:
    case SQL_FETCH_ABSOLUTE:
    case SQL_FETCH_RELATIVE:
    case SQL_FETCH_BOOKMARK:
        return Diag::FetchTypeNotSupported;
    default:
        return Diag::FetchTypeOutOfRange;
    }
}

} // namespace

// The offset is never used: only next is fetched.
SQLRETURN ApiFetchScroll(SQLHSTMT statement, SQLSMALLINT orientation, SQLLEN offset) {
    if (kLevel.fetch_scroll_orientation_kinds) {
        dbg_printf('A', 2, "SQLFetchScroll: hstmt=%p", statement);
        dbg_printf('A', 2, " fetchOrientation=%d, fetchOffset=%d", orientation, ClampLength(offset));
    } else {
        dbg_printf('A', 2, "SQLFetchScroll: hstmt=%p, fType=%d, fOfs=%d", statement, orientation,
                   ClampLength(offset));
    }
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    if (orientation != SQL_FETCH_NEXT)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, scroll_refusal(orientation)));
    return TraceReturnCode(stmt->Fetch());
}

SQLRETURN ApiExtendedFetch(SQLHSTMT statement, SQLUSMALLINT fetch_type, SQLULEN* row_count,
                           SQLUSMALLINT* row_status) {
    dbg_printf('A', 2, "SQLExtendedFetch");
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    if (fetch_type != SQL_FETCH_NEXT)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::ExtendedFetchNotAvailable));
    const SQLRETURN rc = stmt->Fetch();
    const bool fetched = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
    if (row_count)
        *row_count = fetched ? 1 : 0;
    if (rc != SQL_ERROR && row_status) {
        // One row is fetched whatever the rowset size; the entries after it hold no row.
        const SQLULEN size = stmt->options.rowset_size > 0 ? stmt->options.rowset_size : 1;
        row_status[0] = fetched ? SQL_ROW_SUCCESS : SQL_ROW_NOROW;
        for (SQLULEN i = 1; i < size; ++i)
            row_status[i] = SQL_ROW_NOROW;
    }
    return TraceReturnCode(rc);
}

SQLRETURN ApiMoreResults(SQLHSTMT statement) {
    dbg_printf('A', 2, "SQLMoreResults");
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(SQL_NO_DATA);
}

SQLRETURN ApiSetPos(SQLHSTMT statement) {
    dbg_printf('A', 2, "SQLSetPos");
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::SetPosNotAvailable));
}

} // namespace vrexdrv
