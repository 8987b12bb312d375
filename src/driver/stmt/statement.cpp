// The statement object: destruction in a fixed order, its exchange outcomes, and dropping its
// result.
#include "driver/stmt/statement.h"

#include "driver/handles/connection.h"
#include "driver/handles/statement_index.h"
#include "driver/proto/exchange_error.h"

namespace vrexdrv {

Statement::~Statement() {
    LiveStatements().Remove(this);
    read_ahead.Drop();
    pending_message.reset();
    bulk_rows.Clear();
    result_columns.Clear();
    parameters.Clear();
    ClearErrors();
    bound_columns.Clear();
}

int32_t Statement::Exchange(SqlAbstractMessage& request, int32_t& kind) {
    kind = FK_COMMUNICATION;
    return request.Execute(kind, connection->session);
}

int32_t Statement::Ask(SqlAbstractMessage& request, int32_t* kind) {
    int32_t outcome;
    const int32_t rc = Exchange(request, outcome);
    if (kind)
        *kind = outcome;
    return HandleMessageError(rc, outcome);
}

// The server's "no data" answer is a result of its own here, never a diagnostic to fetch.
int32_t Statement::HandleMessageError(int32_t code, int32_t kind) {
    return HandleExchangeError(*this, connection->session, server_id, code, kind, false);
}

void Statement::ClearResults() {
    ClearRows();
    result_columns.Clear();
}

void Statement::ClearRows() {
    read_ahead.Drop();
    bulk_rows.Clear();
    next_bulk_row = 0;
    end_of_data = 0;
    fetch_failed = false;
    has_current_row = false;
    ResetColumnValues();
}

void Statement::ResetColumnValues() {
    for (ResultColumn* column = result_columns.First(); column; column = result_columns.Next())
        column->ForgetValue();
}

} // namespace vrexdrv
