// The handlers' shared steps (see handlers.h).
#include "server/session/handlers.h"

#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "server/proto/element_result.h"

// Nothing is queued here for a bad id; the caller has to set the failing return code itself.
Statement* FindStatement(SqlServer& server, uint32_t id, const char* handler) {
    if (id == SqlServerIdentifiers::SESSION_STATEMENT_ID) {
        gdebug_printf('P', 0, "%s() failed: zero statement handle", handler);
        return nullptr;
    }
    Statement* statement = server.statements.Find(id);
    if (!statement)
        gdebug_printf('P', 0, "%s() failed: invalid statement handle", handler);
    return statement;
}

int16_t StatementReturnCode(int result, Statement& statement, bool noDataIsReported) {
    if (result == CqlConstants::CQL_OK)
        return SqlServerIdentifiers::RETURN_SUCCESS;
    // A result of 100 becomes RETURN_NO_DATA_FOUND for a fetch but RETURN_SUCCESS for a catalog
    // call, where an empty result is no failure.
    if (result == CqlConstants::CQL_NO_DATA) {
        if (!noDataIsReported)
            return SqlServerIdentifiers::RETURN_SUCCESS;
        QueueError(statement.Errors());
        return SqlServerIdentifiers::RETURN_NO_DATA_FOUND;
    }
    QueueError(statement.Errors());
    return SqlServerIdentifiers::RETURN_ERROR;
}

void TakeDescription(Statement* statement, ResultSetDescription& reply) {
    // Without a statement the reply's description is left untouched.
    if (statement)
        reply.SetList(statement->TakeResult());
}

void QueueOwnError(ErrorDataList& list, int32_t code, const char* sqlstate, const char* text,
                   const char* file, int line) {
    std::unique_ptr<ErrorData> record = alloc_new<ErrorData>();
    if (!record)
        return; // the reply's return code still reports the failure
    // The result of Set is not checked: code and line are stored before the texts are copied, so
    // even an incomplete record still carries them to the client.
    record->Set(code, sqlstate, text, file, line);
    list.Append(std::move(record));
}
