// The statement handlers: executing SQL, fetching rows and values, cursor names and row counts.
#include <vector>

#include "common/alloc_seam.h"
#include "server/proto/cql_error.h"
#include "server/session/handlers.h"
#include "server/session/message_handlers.h"

// Each handler passes RunOnStatement the statement id from its message and a lambda that makes one
// call on that statement, with results going back into fields of the same message. Direct
// execution and preparation then hand the returned statement to TakeDescription for the reply's
// result element, while the two fetches append the data set they were given. Every handler returns
// true, so a failing statement call does not end the session.
bool ServerExecute(ExecDirectMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        return s.ExecDirect(TextOf(*m.statement), m.parameters);
    });
    TakeDescription(st, *m.result);
    return true;
}

bool ServerExecute(ExecuteMessage& m, SqlServer& server) {
    RunOnStatement(m, server, m.statementId->value, [&](Statement& s) { return s.Execute(m.parameters); });
    return true;
}

bool ServerExecute(PrepareMessage& m, SqlServer& server) {
    Statement* st = RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        int32_t count = 0;
        const int rc = s.Prepare(TextOf(*m.statement), count);
        // The count reaches the reply only on success; after a failed Prepare, numParams keeps the
        // value it had.
        if (rc == CqlConstants::CQL_OK)
            m.numParams->value = static_cast<int16_t>(count);
        return rc;
    });
    TakeDescription(st, *m.result);
    return true;
}

bool ServerExecute(FetchMessage& m, SqlServer& server) {
    // Set by Fetch through the lambda's reference capture; if it is still null afterwards, the
    // reply gets no row element.
    FetchDataSet* reply = nullptr;
    Statement* st = RunOnStatement(
        m, server, m.statementId->value,
        [&](Statement& s) {
            std::vector<uint16_t> wanted;
            // Both reserve and push_back can run out of memory. In that case copied is false,
            // Fetch is not called and the lambda returns the allocation error as its result.
            const bool copied = alloc_try([&] {
                wanted.reserve(m.columns->NumElements());
                for (uint16_t i = 0; i < m.columns->NumElements(); ++i)
                    wanted.push_back(static_cast<uint16_t>((*m.columns)[i]));
            });
            return copied ? s.Fetch(reply, wanted) : CQL_ERROR(ErrorConstants::ERR_MEMORY_ALLOCATION);
        },
        true);
    // The row stays the statement's: the message forgets it when it is destroyed.
    if (st && reply)
        m.replyData.Append(std::unique_ptr<AbstractElement>(reply));
    return true;
}

bool ServerExecute(BulkFetchMessage& m, SqlServer& server) {
    FetchDataBulk* reply = nullptr;
    Statement* st = RunOnStatement(
        m, server, m.statementId->value, [&](Statement& s) { return s.FetchBulk(reply); }, true);
    // Both tests are needed: a statement can be found and still deliver no data set, which leaves
    // reply null.
    if (st && reply)
        m.replyData.Append(std::unique_ptr<AbstractElement>(reply));
    return true;
}

bool ServerExecute(FreeStmtMessage& m, SqlServer& server) {
    constexpr int32_t kDrop = 1;
    Statement* st = RunOnStatement(m, server, m.statementId->value,
                                   [&](Statement& s) { return s.FreeStmt(m.option->value); });
    // Removal waits until RunOnStatement has returned, because the lambda still works on the
    // statement. A failed free, or any option other than 1, leaves the statement in the server's
    // list.
    if (st && m.ReturnCode() == SqlServerIdentifiers::RETURN_SUCCESS && m.option->value == kDrop)
        server.statements.Remove(st);
    return true;
}

bool ServerExecute(GetCursorNameMessage& m, SqlServer& server) {
    RunOnStatement(m, server, m.statementId->value,
                   [&](Statement& s) { return s.GetCursorName(server, m.cursorName->value); });
    return true;
}

bool ServerExecute(SetCursorNameMessage& m, SqlServer& server) {
    RunOnStatement(m, server, m.statementId->value,
                   [&](Statement& s) { return s.SetCursorName(server, TextOf(*m.cursorName)); });
    return true;
}

bool ServerExecute(GetDataMessage& m, SqlServer& server) {
    RunOnStatement(m, server, m.statementId->value,
                   [&](Statement& s) { return s.GetData(*m.data, static_cast<uint16_t>(m.column->value)); });
    return true;
}

bool ServerExecute(GetRowNumberMessage& m, SqlServer& server) {
    RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        uint32_t n = 0;
        const int rc = s.GetRowNumber(n);
        // Going through a local keeps a failed call from putting its 0 into the reply.
        if (rc == CqlConstants::CQL_OK)
            m.rowNumber->value = n;
        return rc;
    });
    return true;
}

bool ServerExecute(RowCountMessage& m, SqlServer& server) {
    RunOnStatement(m, server, m.statementId->value, [&](Statement& s) {
        int32_t n = 0;
        const int rc = s.RowCount(n);
        if (rc == CqlConstants::CQL_OK)
            m.numRows->value = n;
        return rc;
    });
    return true;
}
