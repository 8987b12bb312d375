// The statement handlers: executing SQL, fetching rows and values, cursor names and row counts.
#include <vector>

#include "common/alloc_seam.h"
#include "server/proto/cql_error.h"
#include "server/proto/message_statement.h"
#include "server/session/handlers.h"

bool ExecDirectMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        return s.ExecDirect(TextOf(*statement), parameters);
    });
    TakeDescription(st, *result);
    return true;
}

bool ExecuteMessage::ServerExecute(SqlServer& server) {
    RunOnStatement(*this, server, statementId->value, [&](Statement& s) { return s.Execute(parameters); });
    return true;
}

bool PrepareMessage::ServerExecute(SqlServer& server) {
    Statement* st = RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        int32_t count = 0;
        const int rc = s.Prepare(TextOf(*statement), count);
        if (rc == CqlConstants::CQL_OK)
            numParams->value = static_cast<int16_t>(count);
        return rc;
    });
    TakeDescription(st, *result);
    return true;
}

bool FetchMessage::ServerExecute(SqlServer& server) {
    FetchDataSet* reply = nullptr;
    Statement* st = RunOnStatement(
        *this, server, statementId->value,
        [&](Statement& s) {
            std::vector<uint16_t> wanted;
            const bool copied = alloc_try([&] {
                wanted.reserve(columns->NumElements());
                for (uint16_t i = 0; i < columns->NumElements(); ++i)
                    wanted.push_back(static_cast<uint16_t>((*columns)[i]));
            });
            return copied ? s.Fetch(reply, wanted) : CQL_ERROR(ERR_MEMORY_ALLOCATION);
        },
        true);
    // The row stays the statement's: the message forgets it when it is destroyed.
    if (st && reply)
        replyData.Append(std::unique_ptr<AbstractElement>(reply));
    return true;
}

bool BulkFetchMessage::ServerExecute(SqlServer& server) {
    FetchDataBulk* reply = nullptr;
    Statement* st = RunOnStatement(
        *this, server, statementId->value, [&](Statement& s) { return s.FetchBulk(reply); }, true);
    if (st && reply)
        replyData.Append(std::unique_ptr<AbstractElement>(reply));
    return true;
}

bool FreeStmtMessage::ServerExecute(SqlServer& server) {
    constexpr int32_t kDrop = 1;
    Statement* st = RunOnStatement(*this, server, statementId->value,
                                   [&](Statement& s) { return s.FreeStmt(option->value); });
    if (st && ReturnCode() == RETURN_SUCCESS && option->value == kDrop)
        server.statements.Remove(st);
    return true;
}

bool GetCursorNameMessage::ServerExecute(SqlServer& server) {
    RunOnStatement(*this, server, statementId->value,
                   [&](Statement& s) { return s.GetCursorName(server, cursorName->value); });
    return true;
}

bool SetCursorNameMessage::ServerExecute(SqlServer& server) {
    RunOnStatement(*this, server, statementId->value,
                   [&](Statement& s) { return s.SetCursorName(server, TextOf(*cursorName)); });
    return true;
}

bool GetDataMessage::ServerExecute(SqlServer& server) {
    RunOnStatement(*this, server, statementId->value,
                   [&](Statement& s) { return s.GetData(*data, static_cast<uint16_t>(column->value)); });
    return true;
}

bool GetRowNumberMessage::ServerExecute(SqlServer& server) {
    RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        uint32_t n = 0;
        const int rc = s.GetRowNumber(n);
        if (rc == CqlConstants::CQL_OK)
            rowNumber->value = n;
        return rc;
    });
    return true;
}

bool RowCountMessage::ServerExecute(SqlServer& server) {
    RunOnStatement(*this, server, statementId->value, [&](Statement& s) {
        int32_t n = 0;
        const int rc = s.RowCount(n);
        if (rc == CqlConstants::CQL_OK)
            numRows->value = n;
        return rc;
    });
    return true;
}
