// Commit and rollback, and the server's answer whether the session has transactions at all. The
// driver keeps no transaction state: it hands the completion type to the server, which refuses the
// ones it does not know, and reports each connection's failure on that connection's own queue.
#include "driver/transact/transact.h"

#include <cstdint>

#include "common/alloc_seam.h"
#include "driver/base/trace.h"
#include "driver/handles/registry.h"
#include "driver/proto/messages.h"

namespace vrexdrv {

namespace {

// The exchange of one connection's transaction, with no check of its state.
int32_t exchange_transact(Connection& c, uint16_t type) {
    dbg_printf('P', 2, "Connection::Transact: tType=%u", static_cast<unsigned>(type));
    auto message = alloc_new<TransactMessage>();
    if (!message || message->constructionFailed)
        return c.PostMemoryError(__FILE__, __LINE__);
    SqlAbstractMessage::At<TransactionTypeElement>(message->requestHeader, 0)->value = type;
    int32_t kind = FK_COMMUNICATION;
    const int32_t rc = message->Execute(kind, c.session);
    return c.HandleMessageError(rc, kind);
}

SQLRETURN end_connection(SQLHDBC handle, uint16_t type) {
    auto conn = Environments().FindConnection(handle);
    if (!conn)
        return SQL_INVALID_HANDLE;
    conn->ClearErrors();
    return static_cast<SQLRETURN>(conn->Transact(type));
}

SQLRETURN end_environment(SQLHENV handle, uint16_t type) {
    auto env = Environments().FindEnvironment(handle);
    if (!env)
        return SQL_INVALID_HANDLE;
    env->ClearErrors();
    return static_cast<SQLRETURN>(env->Transact(type));
}

} // namespace

// A connection that is not logged in (never connected, or disconnected) has no transaction and is
// refused before anything is sent.
int32_t Connection::Transact(uint16_t type) {
    if (!IsLoggedIn()) {
        dbg_printf('P', 2, "Connection::Transact: tType=%u", static_cast<unsigned>(type));
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ConnectionNotOpen);
    }
    return exchange_transact(*this, type);
}

int32_t Connection::OffersNoTransactions(bool* none) {
    *none = false;
    if (!IsLoggedIn())
        return 0;
    auto message = alloc_new<GetPropMessage>();
    if (!message || message->constructionFailed ||
        !SqlAbstractMessage::At<PropName>(message->requestBody, 0)->SetValue("TxnCapable"))
        return PostMemoryError(__FILE__, __LINE__);
    message->SetStatementId(0);
    int32_t kind = FK_COMMUNICATION;
    const int32_t rc = message->Execute(kind, session);
    if (rc != 0 && kind == FK_REPLY) {
        // The server's refusal is fetched, so that it does not wait for a later request, and dropped.
        HandleMessageError(rc, kind);
        ClearErrors();
        return 0;
    }
    if (rc != 0)
        return HandleMessageError(rc, kind);
    const String& answer = SqlAbstractMessage::At<PropValue>(message->replyBody, 0)->value;
    *none = answer.Length() == 1 && answer.Text()[0] == '0';
    return 0;
}

// Every logged-in connection that is not being freed, in list order; a failure does not stop the
// walk, and the first non-zero outcome is the answer.
int32_t Environment::Transact(uint16_t type) {
    dbg_printf('P', 2, "Environment::Transact: tType=%u", static_cast<unsigned>(type));
    int32_t result = 0;
    std::lock_guard<std::recursive_mutex> walk(connections_mutex);
    for (Connection* c = connections.First(); c != nullptr; c = connections.Next()) {
        if (c->freeing_mark.load() != 0)
            continue;
        c->this_mutex.lock();
        int32_t rc = 0;
        if (c->IsLoggedIn()) {
            c->ClearErrors();
            rc = exchange_transact(*c, type);
        }
        Environments().ReleaseConnection(c);
        if (result == 0)
            result = rc;
    }
    return result;
}

SQLRETURN ApiEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
    dbg_printf('A', 2, "SQLEndTran: HandleType=%d Handle=%p tType=%d", type, handle, completion);
    if (type == SQL_HANDLE_ENV)
        return TraceReturnCode(end_environment(handle, static_cast<uint16_t>(completion)));
    if (type == SQL_HANDLE_DBC)
        return TraceReturnCode(end_connection(handle, static_cast<uint16_t>(completion)));
    return SQL_ERROR;
}

SQLRETURN ApiTransact(SQLHENV environment, SQLHDBC connection, SQLUSMALLINT completion) {
    dbg_printf('A', 2, "SQLTransact: henv=%p, hdbc=%p, fType=%u", environment, connection,
               static_cast<unsigned>(completion));
    if (connection != SQL_NULL_HDBC)
        return TraceReturnCode(end_connection(connection, completion));
    return TraceReturnCode(end_environment(environment, completion));
}

} // namespace vrexdrv
