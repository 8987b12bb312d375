// The batch read ahead: sent when the batch before arrives, read by whoever needs the session next.
#include "driver/stmt/read_ahead.h"

#include "common/alloc_seam.h"
#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/proto/exchange_error.h"
#include "driver/proto/messages.h"

namespace vrexdrv {

ReadAhead::ReadAhead(Statement& owner) : owner_(owner) {}

ReadAhead::~ReadAhead() {
    // Only an owed reply needs the session, and a session that goes settles its owed reply first.
    if (owed_)
        Drop();
}

ClibConnection& ReadAhead::Session() const {
    return owner_.connection->session;
}

bool ReadAhead::Send() {
    auto message = alloc_new<BulkFetchMessage>();
    if (!message || message->constructionFailed)
        return false;
    message->SetStatementId(owner_.server_id);
    dbg_printf('A', 3, "bulk fetch request sent ahead");
    message_ = std::move(message);
    diagnostics_.ClearErrors();
    outcome_ = Outcome{};
    outcome_.kind = FK_COMMUNICATION;
    ClibConnection& session = Session();
    if (!message_->Send(outcome_.kind, session)) {
        outcome_.handled = HandleExchangeError(diagnostics_, session, owner_.server_id, -1, outcome_.kind, false);
        return true;
    }
    owed_ = true;
    session.OweReply(this);
    return true;
}

void ReadAhead::Settle() {
    if (!owed_)
        return;
    owed_ = false;
    ClibConnection& session = Session();
    session.ForgetOwedReply(this);
    outcome_.code = message_->Receive(outcome_.kind, session);
    outcome_.handled = HandleExchangeError(diagnostics_, session, owner_.server_id, outcome_.code, outcome_.kind,
                                           false);
}

std::unique_ptr<BulkFetchMessage> ReadAhead::Take(Outcome& outcome) {
    if (!message_)
        return nullptr;
    Settle();
    outcome = outcome_;
    diagnostics_.MoveErrorsTo(owner_);
    return std::move(message_);
}

void ReadAhead::Drop() {
    Settle();
    message_.reset();
    diagnostics_.ClearErrors();
}

} // namespace vrexdrv
