// Sending one attribute value to the server: the option messages of the connection (the value
// alone) and of statements (a statement id, 0 for the session's default, and the value), all with
// a bare return code in the reply.
//
// Threads: runs under the call lock of the connection that owns the session.
#pragma once

#include <sql.h>

#include <cstdint>

#include "common/alloc_seam.h"
#include "driver/proto/messages.h"

namespace vrexdrv {

class ClibConnection;

// Exchanges one option message; the result and failure kind as SqlAbstractMessage::Execute gives
// them (-1 with FK_MEMORY when the message cannot be built). statement_id is not used by the
// connection's messages, which carry no id.
using OptionSender = int32_t (*)(ClibConnection& session, uint32_t statement_id, uint32_t value,
                                 int32_t& kind);

// M's request ends with its value element E: in the body after the statement id, or alone in the
// header of the connection's messages.
template <class M, class E>
int32_t SendOption(ClibConnection& session, uint32_t statement_id, uint32_t value, int32_t& kind) {
    auto message = alloc_new<M>();
    if (!message || message->constructionFailed) {
        kind = FK_MEMORY;
        return -1;
    }
    message->SetStatementId(statement_id);
    List& request = message->requestBody.Count() > 0 ? message->requestBody : message->requestHeader;
    E* element = SqlAbstractMessage::At<E>(request, static_cast<int16_t>(request.Count() - 1));
    element->value = static_cast<decltype(element->value)>(value);
    kind = FK_COMMUNICATION;
    return message->Execute(kind, session);
}

// Stores value in field and sends it on session with owner's statement id; the outcome goes through
// owner's HandleMessageError. A failed exchange puts the previous value back, so the driver never
// answers with a value the server did not take. An ODBC return code.
template <class Owner>
SQLRETURN SendAndKeep(Owner& owner, ClibConnection& session, uint32_t statement_id, uint32_t& field,
                      uint32_t value, OptionSender send) {
    const uint32_t before = field;
    field = value;
    int32_t kind = FK_COMMUNICATION;
    const int32_t code = send(session, statement_id, value, kind);
    const int32_t rc = owner.HandleMessageError(code, kind);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
        field = before;
    return static_cast<SQLRETURN>(rc);
}

} // namespace vrexdrv
