// The batch read ahead: sent when the batch before arrives, read by whoever needs the session next.
#include "driver/stmt/read_ahead.h"

#include <sql.h>

#include "common/alloc_seam.h"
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
    if (!message_) {
        auto message = alloc_new<BulkFetchMessage>();
        if (!message || message->constructionFailed)
            return false;
        SqlAbstractMessage::At<FetchDataBulk>(message->replyBody, 0)->into = &incoming_;
        message_ = std::move(message);
    }
    // The server hands out a statement's id once, but a message kept across executions is set anew.
    message_->SetStatementId(owner_.server_id);
    requested_ = true;
    incoming_.Clear();
    diagnostics_.ClearErrors();
    outcome_ = Outcome{};
    outcome_.kind = FK_COMMUNICATION;
    ClibConnection& session = Session();
    if (!message_->Send(outcome_.kind, session)) {
        outcome_.handled =
            HandleExchangeError(diagnostics_, session, owner_.server_id, -1, outcome_.kind, false);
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
    outcome_.handled =
        HandleExchangeError(diagnostics_, session, owner_.server_id, outcome_.code, outcome_.kind, false);
}

ReadAhead::Outcome ReadAhead::Take(BulkRows& rows, int16_t& status) {
    Settle();
    requested_ = false;
    diagnostics_.MoveErrorsTo(owner_);
    if (outcome_.kind == FK_REPLY &&
        (outcome_.code == SQL_SUCCESS || outcome_.code == SQL_SUCCESS_WITH_INFO)) {
        rows.Swap(incoming_);
        // The storage of the batch before comes back for the next one; after a result's first
        // batch it is made as large, so the later batches need no allocation. Without the room,
        // the next decoding grows it.
        incoming_.ReserveLike(rows);
        status = SqlAbstractMessage::At<FetchDataBulk>(message_->replyBody, 0)->contStatus;
    }
    incoming_.Clear();
    return outcome_;
}

void ReadAhead::Drop() {
    Settle();
    requested_ = false;
    incoming_.Clear();
    diagnostics_.ClearErrors();
}

} // namespace vrexdrv
