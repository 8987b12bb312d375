// The batches read ahead: sent as the batches before them arrive, read in order by whoever needs
// the session next.
#include "driver/stmt/read_ahead.h"

#include <algorithm>

#include <sql.h>

#include "common/alloc_seam.h"
#include "driver/handles/connection.h"
#include "driver/proto/exchange_error.h"
#include "driver/proto/messages.h"

namespace vrexdrv {

namespace {

bool answered(const ReadAhead::Outcome& outcome) {
    return outcome.kind == FK_REPLY && (outcome.code == SQL_SUCCESS || outcome.code == SQL_SUCCESS_WITH_INFO);
}

} // namespace

ReadAhead::ReadAhead(Statement& owner) : owner_(owner) {}

ReadAhead::~ReadAhead() {
    // Only an owed reply needs the session, and a session that goes settles its owed replies first.
    if (used_ != 0)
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
        message_ = std::move(message);
    }
    if (!ring_) {
        auto ring = alloc_new<Ring>();
        if (!ring)
            return false;
        ring_ = std::move(ring);
    }
    if (used_ == kDepth)
        return false;
    Slot& slot = At(used_);
    ++used_;
    ++live_;
    slot.rows.Clear();
    slot.diagnostics.ClearErrors();
    slot.outcome = Outcome{};
    slot.outcome.kind = FK_COMMUNICATION;
    slot.status = 0;
    slot.record_due = false;
    // The server hands out a statement's id once, but a message kept across executions is set anew.
    message_->SetStatementId(owner_.server_id);
    ClibConnection& session = Session();
    // The replies owed before this request stay owed: the message's send would read them first.
    const bool owing = session.OwesReply(this);
    session.ForgetOwedReply(this);
    if (message_->Send(slot.outcome.kind, session)) {
        slot.owed = true;
        session.OweReply(this);
        return true;
    }
    if (owing)
        session.OweReply(this);
    slot.outcome.handled =
        HandleExchangeError(slot.diagnostics, session, owner_.server_id, -1, slot.outcome.kind, false);
    ended_ = true;
    return true;
}

void ReadAhead::SendAhead() {
    const uint32_t wanted = full_batches_ < kRampBatches ? 1 : std::min(full_batches_, kDepth);
    // Once the result runs at full depth, requests go out kBurst at a time: the cost of a send lies
    // in its transmission, not in the few bytes of a request.
    if (ended_ || (wanted == kDepth && live_ > kDepth - kBurst))
        return;
    ClibConnection& session = Session();
    if (session.OwesReply(this) && session.SessionKeyBlockSize() != 0)
        return;
    const uint32_t burst = std::min(wanted - std::min(live_, wanted), kDepth - used_);
    for (uint32_t i = 0; i < burst && !ended_; ++i) {
        session.SetSendMore(i + 1 < burst);
        if (!Send())
            break;
    }
    // A burst cut short must not leave its last request waiting for a send that never comes.
    if (session.SendMore()) {
        session.SetSendMore(false);
        session.PushSends();
    }
}

void ReadAhead::Receive(uint32_t n) {
    Slot& slot = At(n);
    slot.owed = false;
    auto* bulk = SqlAbstractMessage::At<FetchDataBulk>(message_->replyBody, 0);
    bulk->into = &slot.rows;
    bulk->contStatus = 0;
    ClibConnection& session = Session();
    slot.outcome.code = message_->Receive(slot.outcome.kind, session);
    slot.status = bulk->contStatus;
    if (n >= live_) {
        // Past the result's known end: nobody takes it, and it asks the server for nothing.
        slot.rows.Clear();
        return;
    }
    if (!answered(slot.outcome) || slot.status != 0) {
        ended_ = true;
        live_ = n + 1;
    }
    const int32_t code = slot.outcome.code;
    if (slot.outcome.kind == FK_REPLY && code != SQL_SUCCESS && code != SQL_NO_DATA)
        slot.record_due = true;
    else
        slot.outcome.handled =
            HandleExchangeError(slot.diagnostics, session, owner_.server_id, code, slot.outcome.kind, false);
}

void ReadAhead::ReadThrough(uint32_t n) {
    bool records_due = false;
    for (uint32_t i = 0; i < used_ && (i <= n || records_due); ++i) {
        Slot& slot = At(i);
        if (!slot.owed)
            continue;
        Receive(i);
        records_due = records_due || slot.record_due;
        if (slot.outcome.kind == FK_COMMUNICATION || slot.outcome.kind == FK_MEMORY) {
            // The stream is lost or out of step: the replies behind this one cannot be read, and
            // they are surplus now.
            for (uint32_t j = i + 1; j < used_; ++j)
                At(j).owed = false;
            break;
        }
    }
    // Replies are read in request order, so the owed ones are the newest requests.
    ClibConnection& session = Session();
    if (used_ == 0 || !At(used_ - 1).owed)
        session.ForgetOwedReply(this);
    if (!records_due)
        return;
    // Every reply owed is read: the diagnostic requests come next on the session.
    for (uint32_t i = 0; i < used_; ++i) {
        Slot& slot = At(i);
        if (!slot.record_due)
            continue;
        slot.record_due = false;
        slot.outcome.handled = HandleExchangeError(slot.diagnostics, session, owner_.server_id,
                                                   slot.outcome.code, slot.outcome.kind, false);
    }
}

void ReadAhead::Settle() {
    if (used_ != 0)
        ReadThrough(used_ - 1);
}

ReadAhead::Outcome ReadAhead::Take(BulkRows& rows, int16_t& status) {
    ReadThrough(0);
    Slot& slot = At(0);
    first_ = (first_ + 1) % kDepth;
    --used_;
    --live_;
    slot.diagnostics.MoveErrorsTo(owner_);
    const Outcome outcome = slot.outcome;
    if (!answered(outcome)) {
        slot.rows.Clear();
        return outcome;
    }
    rows.Swap(slot.rows);
    slot.rows.Clear();
    status = slot.status;
    if (status == 0)
        ++full_batches_;
    // Storage is made as large as the largest batch taken so far before a reply is decoded into
    // it, so the later batches need no allocation (without the room, the decoding grows it). The
    // storage of the batch before has come back to this slot; after a batch larger than any
    // before, every slot without rows grows too. A slot holding rows keeps them in place: its
    // storage grows when it comes back to an empty slot.
    if (!rows.Size().Within(reserved_)) {
        reserved_ = reserved_.Cover(rows.Size());
        for (uint32_t i = 0; i < kDepth; ++i) {
            const uint32_t position = (i + kDepth - first_) % kDepth;
            Slot& other = ring_->slots[i];
            if (position >= used_ || other.owed)
                other.rows.Reserve(reserved_);
        }
    } else {
        slot.rows.Reserve(reserved_);
    }
    return outcome;
}

void ReadAhead::Drop() {
    Settle();
    for (uint32_t i = 0; i < used_; ++i) {
        At(i).rows.Clear();
        At(i).diagnostics.ClearErrors();
    }
    first_ = 0;
    used_ = 0;
    live_ = 0;
    ended_ = false;
    full_batches_ = 0;
}

} // namespace vrexdrv
