// The close sent ahead: its reply read by the next exchange, a refusal's record fetched and dropped.
#include "driver/stmt/close_ahead.h"

#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/proto/exchange_error.h"
#include "driver/proto/message.h"

namespace vrexdrv {

CloseAhead::CloseAhead(Statement& owner) : owner_(owner) {}

CloseAhead::~CloseAhead() {
    // Only an owed reply needs the session, and a session that goes settles its owed reply first.
    Settle();
}

int CloseAhead::Send(std::unique_ptr<SqlAbstractMessage> request, int32_t& kind) {
    Settle();
    ClibConnection& session = owner_.connection->session;
    if (!request->Send(kind, session))
        return 0;
    message_ = std::move(request);
    owed_ = true;
    session.OweReply(this);
    return 1;
}

void CloseAhead::Settle() {
    if (!owed_)
        return;
    owed_ = false;
    ClibConnection& session = owner_.connection->session;
    session.ForgetOwedReply(this);
    int32_t kind = FK_COMMUNICATION;
    const int32_t rc = message_->Receive(kind, session);
    message_.reset();
    if (rc == 0)
        return;
    // The application has its answer already; the record goes to the trace only.
    dbg_printf('A', 1, "close sent ahead answered %d (failure kind %d)", rc, kind);
    DiagQueue dropped;
    HandleExchangeError(dropped, session, owner_.server_id, rc, kind, false);
}

} // namespace vrexdrv
