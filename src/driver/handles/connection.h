// Connection: the handle part of an ODBC connection (its statements, diagnostics, freeing mark and
// locks) and the attributes it keeps before login.
//
// Threads: this_mutex is the call lock, held for each API call on the connection or one of its
// statements; statements_mutex guards the statement list (taken inside the registry's lookup
// chain, or under the call lock); the diagnostic queue has its own lock.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/base/list.h"
#include "driver/handles/error_data.h"
#include "driver/handles/statement.h"
#include "driver/session/clib_connection.h"

namespace vrexdrv {

class Environment;

class Connection : public ListElement, public DiagQueue {
  public:
    explicit Connection(Environment* owner) : environment(owner) {}

    // Under statements_mutex, appends the statement.
    void AddStatement(std::unique_ptr<Statement> stmt);
    // Leaves the call lock (held for stmt by the lookup) and deletes the statement under
    // statements_mutex. The statement must be in this connection.
    void RemoveStatement(Statement* stmt);

    // Connection attributes; the call lock is held.
    SQLRETURN SetConnectAttr(SQLINTEGER attribute, SQLULEN value);
    SQLRETURN GetConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length);

    // Turns the outcome of an exchange on the session (the return code and failure kind that
    // SqlAbstractMessage::Execute gave) into diagnostics on this connection; returns 0 for
    // success, else code (-1 when the server's diagnostic request cannot be built). The call lock
    // is held.
    int32_t HandleMessageError(int32_t code, int32_t kind);

    Environment* const environment;
    StatementList statements;
    std::atomic<int32_t> freeing_mark{0};
    std::recursive_mutex this_mutex;
    std::recursive_mutex statements_mutex;
    // The TCP session to the server; closed until login.
    ClibConnection session;

    bool logged_in = false;
    uint32_t autocommit = SQL_AUTOCOMMIT_ON;
    uint32_t login_timeout = 15;
};

class ConnectionList : public TypedList<Connection> {};

} // namespace vrexdrv
