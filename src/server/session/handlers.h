// The helpers the message handlers share: finding the statement a request names, turning a
// statement operation's result into the reply's return code and its diagnostic, queueing the
// handlers' own diagnostics, and the session's statement defaults.
//
// Threads: one session per process, one thread.
#pragma once

#include <cstdint>

#include "server/proto/element.h"
#include "server/proto/message.h"
#include "server/session/sql_server.h"
#include "server/session/statement.h"

// The statement of the session whose list id is id; none for id 0 or an unknown id, each traced
// with handler ("<Class>::ServerExecute").
Statement* FindStatement(SqlServer& server, uint32_t id, const char* handler);

// The reply code for a statement operation's result (1 success, 100 no data, 0 failure): a failure
// queues the pending error onto the statement's list, and so does no data when noDataIsReported
// (Fetch and BulkFetch); other operations answer their no data as success.
int16_t StatementReturnCode(int result, Statement& statement, bool noDataIsReported);

// Runs op (Statement& -> result) on the statement the message names and sets the reply's return
// code; returns the statement, or none (return code -1, nothing queued) when it does not exist.
template <class Op>
Statement* RunOnStatement(SqlAbstractMessage& message, SqlServer& server, uint32_t id, Op&& op,
                          bool noDataIsReported = false) {
    Statement* statement = FindStatement(server, id, SqlAbstractMessage::HandlerName(message.MessageType()));
    if (!statement) {
        message.SetReturnCode(SqlServerIdentifiers::RETURN_ERROR);
        return nullptr;
    }
    message.SetReturnCode(StatementReturnCode(op(*statement), *statement, noDataIsReported));
    return statement;
}

// Hands the statement's result description to the reply (an empty one when it has none).
void TakeDescription(Statement* statement, ResultSetDescription& reply);

// A diagnostic of the handlers' own, with the place that made it.
void QueueOwnError(ErrorDataList& list, int32_t code, const char* sqlstate, const char* text,
                   const char* file, int line);
#define QUEUE_OWN_ERROR(list, code, sqlstate, text)                                                          \
    QueueOwnError((list), (code), (sqlstate), (text), __FILE__, __LINE__)

// The text of a string element ("" for an empty one).
inline const char* TextOf(const MessageStringElement& element) {
    return element.value.Data() ? element.value.Data() : "";
}

// Gives a new statement the session's defaults (every option but bookmark use, which starts off).
void CopyStatementDefaults(const SqlServer& server, Statement& statement);
