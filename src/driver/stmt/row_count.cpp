// SQLRowCount: the count is the server's; the driver keeps none of its own.
#include <sqlext.h>

#include "driver/base/trace.h"
#include "driver/proto/messages.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/stmt_entry.h"

namespace vrexdrv {

// Asks the server for the row count on each call and writes it to the caller only when the
// exchange returns 0; a null count pointer is refused after that exchange, so a failure of the
// request is reported ahead of it.
SQLRETURN ApiRowCount(SQLHSTMT statement, SQLLEN* count) {
    dbg_printf('A', 2, "SQLRowCount");
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    auto request = stmt->NewRequest<RowCountMessage>();
    const int32_t rc = request ? stmt->Ask(*request) : SQL_ERROR;
    if (rc != 0)
        return TraceReturnCode(rc);
    if (!count)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::RowCountNullPointer));
    *count = SqlAbstractMessage::At<NumberOfRowsElement>(request->replyBody, 0)->value;
    return TraceReturnCode(SQL_SUCCESS);
}

} // namespace vrexdrv
