// Fetching rows: a batch of whole rows kept on the statement and handed out one per fetch, or one
// row asked for by the columns it needs. Every value of the current row stays on its column, so
// SQLGetData reads bound and unbound columns alike.
#include <sqlext.h>

#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/proto/exchange_error.h"
#include "driver/proto/messages.h"
#include "driver/results/deliver.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

namespace {

// The worse of two outcomes of one row: an error stays, information is remembered.
SQLRETURN combine(SQLRETURN so_far, SQLRETURN rc) {
    if (so_far == SQL_ERROR || rc == SQL_ERROR)
        return SQL_ERROR;
    return so_far == SQL_SUCCESS_WITH_INFO || rc == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO
                                                                          : SQL_SUCCESS;
}

bool answered(int32_t rc, int32_t kind) {
    return kind == FK_REPLY && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO);
}

} // namespace

SQLRETURN Statement::Fetch() {
    has_current_row = false;
    if (fetch_failed)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ResultIncomplete);
    // Rows of a batch in hand are bulk rows: the connection's mode is asked only between batches.
    const bool bulk = next_bulk_row < bulk_rows.RowCount() || connection->UseBulkFetch();
    const SQLRETURN rc = bulk ? FetchBulk() : FetchRow();
    has_current_row = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
    return rc;
}

SQLRETURN Statement::FetchBulk() {
    if (next_bulk_row < bulk_rows.RowCount()) {
        if (dbg_active())
            dbg_printf('A', 3, "fetch bulk result");
        return StoreRow(next_bulk_row++);
    }
    if (end_of_data != 0) {
        dbg_printf('A', 3, "bulk fetch status indicates end of data");
        bulk_rows.Clear();
        next_bulk_row = 0;
        return SQL_NO_DATA;
    }
    // The request normally went out when a batch before this one arrived.
    if (!read_ahead.Requested() && !read_ahead.Send())
        return PostMemoryError(__FILE__, __LINE__);
    // Stays until the reply is taken: a request answered with the end of the result ends it.
    end_of_data = -1;
    int16_t status = 0;
    const ReadAhead::Outcome outcome = read_ahead.Take(bulk_rows, status);
    next_bulk_row = 0;
    if (!answered(outcome.code, outcome.kind)) {
        bulk_rows.Clear();
        // Anything but the server's end of data leaves the rest of the result unknown.
        if (outcome.kind != FK_REPLY || outcome.code != SQL_NO_DATA)
            fetch_failed = true;
        return outcome.handled;
    }
    end_of_data = status;
    if (bulk_rows.RowCount() == 0) {
        fetch_failed = true;
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ProtocolFailure);
    }
    // The server fills the next batches while the application reads this one. A request that
    // cannot be made now is made by the fetch that needs it.
    if (end_of_data == 0)
        read_ahead.SendAhead();
    next_bulk_row = 1;
    return combine(outcome.handled == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS,
                   StoreRow(0));
}

SQLRETURN Statement::StoreRow(uint32_t n) {
    // Each row of a batch carries a value for every result column, in column order, so every
    // column's value is replaced and none needs forgetting first.
    uint32_t values = 0;
    const ValueView* value = bulk_rows.Row(n, values);
    if (values != static_cast<uint32_t>(result_columns.Count())) {
        ResetColumnValues();
        fetch_failed = true;
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ProtocolFailure);
    }
    SQLRETURN result = SQL_SUCCESS;
    auto* column = result_columns.First();
    for (; column && result != SQL_ERROR;
         column = static_cast<ResultColumn*>(column->NextElement()), ++value) {
        column->KeepView(*value);
        column->delivered_count = 0;
        column->flags &= ~ResultColumn::kDelivered;
        if (column->bound_column)
            result = combine(result, StoreValue(*column));
    }
    // The columns after a failed one hold no value of this row.
    for (; column; column = static_cast<ResultColumn*>(column->NextElement()))
        column->ForgetValue();
    return result;
}

SQLRETURN Statement::FetchRow() {
    ResetColumnValues();
    uint16_t wanted = 0;
    for (ResultColumn* c = result_columns.First(); c; c = result_columns.Next())
        if (c->bound_column || (c->flags & ResultColumn::kRequested))
            ++wanted;
    auto request = NewRequest<FetchMessage>();
    if (!request)
        return SQL_ERROR;
    auto* vector = SqlAbstractMessage::At<ColumnNumberVectorElement>(request->requestBody, 0);
    if (wanted > 0 && !vector->Resize(wanted))
        return PostMemoryError(__FILE__, __LINE__);
    uint16_t at = 0;
    int16_t number = 1;
    for (ResultColumn* c = result_columns.First(); c; c = result_columns.Next(), ++number) {
        if (c->bound_column || (c->flags & ResultColumn::kRequested))
            vector->SetAt(number, at++);
        c->flags &= ~ResultColumn::kRequested;
    }
    int32_t kind;
    const int32_t rc = Exchange(*request, kind);
    const int32_t outcome = HandleMessageError(rc, kind);
    if (!answered(rc, kind))
        return outcome;
    SQLRETURN result = outcome == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    FetchDataList* values = SqlAbstractMessage::At<FetchDataSet>(request->replyBody, 0)->row.get();
    while (FetchData* value = values ? values->First() : nullptr) {
        ResultColumn* column = ColumnAt(value->columnNumber);
        if (!column)
            return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ProtocolFailure);
        column->KeepOwned(std::unique_ptr<FetchData>(static_cast<FetchData*>(values->Unlink(value))));
        result = combine(result, StoreValue(*column));
        if (result == SQL_ERROR)
            return result;
    }
    return result;
}

SQLRETURN Statement::StoreValue(ResultColumn& column) {
    const BoundColumn* b = column.bound_column;
    if (!b)
        return SQL_SUCCESS;
    return DeliverValue(column, column.Value(), b->c_type, b->buffer, b->buffer_length, b->length_indicator,
                        DeliveryMode::Binding, *this);
}

} // namespace vrexdrv
