// The handler of each request message: executes the request against the session's SqlServer and
// fills the message's reply (return code, reply elements, queued diagnostics). One overload per
// message class; the request table (request_table.h) calls them by message id. Each returns false
// only when the session must end.
//
// Threads: one session per process, one thread.
#pragma once

#include "server/proto/message_catalog.h"
#include "server/proto/message_options.h"
#include "server/proto/message_session.h"
#include "server/proto/message_statement.h"
#include "server/session/sql_server.h"

// Session (handlers_session.cpp).
bool ServerExecute(AllocStmtMessage& m, SqlServer& server);
bool ServerExecute(ConnectMessage& m, SqlServer& server);
bool ServerExecute(DisconnectMessage& m, SqlServer& server);
bool ServerExecute(SetAccessModeMessage& m, SqlServer& server);
bool ServerExecute(SetAutocommitMessage& m, SqlServer& server);
bool ServerExecute(SetTransactionIsolationMessage& m, SqlServer& server);
bool ServerExecute(TransactMessage& m, SqlServer& server);
bool ServerExecute(GetPropMessage& m, SqlServer& server);
bool ServerExecute(SetPropMessage& m, SqlServer& server);

// Diagnostics (handlers_error.cpp).
bool ServerExecute(ErrorMessage& m, SqlServer& server);

// Catalog (handlers_catalog.cpp).
bool ServerExecute(ODBCColumnsMessage& m, SqlServer& server);
bool ServerExecute(ForeignKeysMessage& m, SqlServer& server);
bool ServerExecute(GetTypeInfoMessage& m, SqlServer& server);
bool ServerExecute(PrimaryKeysMessage& m, SqlServer& server);
bool ServerExecute(SpecialColumnsMessage& m, SqlServer& server);
bool ServerExecute(StatisticsMessage& m, SqlServer& server);
bool ServerExecute(TablePrivilegesMessage& m, SqlServer& server);
bool ServerExecute(TablesMessage& m, SqlServer& server);

// Statements (handlers_statement.cpp).
bool ServerExecute(ExecDirectMessage& m, SqlServer& server);
bool ServerExecute(ExecuteMessage& m, SqlServer& server);
bool ServerExecute(PrepareMessage& m, SqlServer& server);
bool ServerExecute(FetchMessage& m, SqlServer& server);
bool ServerExecute(BulkFetchMessage& m, SqlServer& server);
bool ServerExecute(FreeStmtMessage& m, SqlServer& server);
bool ServerExecute(GetCursorNameMessage& m, SqlServer& server);
bool ServerExecute(SetCursorNameMessage& m, SqlServer& server);
bool ServerExecute(GetDataMessage& m, SqlServer& server);
bool ServerExecute(GetRowNumberMessage& m, SqlServer& server);
bool ServerExecute(RowCountMessage& m, SqlServer& server);

// Statement options (handlers_options.cpp): stores value as option for the statement id (0: the
// session default and every statement); returns the reply's return code. handler names the
// message in the traces.
int16_t ExecuteStatementOption(SqlServer& server, StatementOption option, uint32_t statementId, int64_t value,
                               const char* handler);

template <int Id, class Elem, StatementOption Option>
bool ServerExecute(StatementOptionMessage<Id, Elem, Option>& m, SqlServer& server) {
    m.SetReturnCode(ExecuteStatementOption(server, Option, m.statementId->value, m.value->value,
                                           SqlAbstractMessage::HandlerName(Id)));
    return true;
}
