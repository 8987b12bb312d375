// The session's table of request handlers, keyed by message id: a request the wire layer decoded
// is executed by the one handler its id has (message_handlers.h).
//
// Threads: the table is constant; a request runs on the session's one thread.
#pragma once

class SqlAbstractMessage;
class SqlServer;

// Executes the request and fills its reply; false when the session must end, which is also the
// answer for a message whose id has no handler.
bool ExecuteRequest(SqlAbstractMessage& message, SqlServer& server);
// Whether the id has a handler.
bool HasHandler(int id);
