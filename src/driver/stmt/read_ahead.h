// ReadAhead: the next batches of a statement's result, asked for before the application needs them,
// so that the server fills them while the application uses the rows before them. A result starts
// with one request ahead, as a short result needs no more (a lookup sends exactly the requests a
// fetch in lock step would); once it has delivered kRampBatches batches with more to come, as many
// requests are kept in flight as it has delivered such batches, up to kDepth, and the client and
// the server no longer wait for each other once per batch. Requests past the end of a result are
// answered with no data: their replies are read and dropped without a word to the application, and
// since the window grows with the batches delivered, they never outnumber those.
//
// The replies stay owed on the session in request order: the fetch that needs a batch reads up to
// its reply, and any other exchange on the connection reads them all first, keeping them here for
// the fetches. The outcome is the same whoever reads a reply: a server's diagnostic record is
// fetched once every reply owed before the diagnostic request has been read, and kept with its
// batch. After a failed batch the replies behind it are dropped unseen (the server answers them
// with no data and queues nothing, so the record fetched is the failure's own).
//
// The slots of the ring (rows decoded in place, outcome, diagnostics) and the one message they
// share are made with the statement's first request and reused; each slot's storage is made as
// large as a received batch, so the batches after a result's first ones allocate nothing.
//
// Threads: used under the call lock of the statement's connection, like the statement that owns it.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/handles/error_data.h"
#include "driver/proto/bulk_rows.h"
#include "driver/session/clib_connection.h"

namespace vrexdrv {

class BulkFetchMessage;
class Statement;

class ReadAhead final : public OwedReply {
  public:
    // The most requests of a result in flight at once, and how many go out together once a result
    // runs at full depth (in one send). The depth covers the server's pauses while it reads the
    // next block of the database: measured on long scans of narrow rows, 96 and 16 kept the client
    // busiest (24 and 8 left it waiting at each such pause; 128 and 32 were no better).
    static constexpr uint32_t kDepth = 96;
    static constexpr uint32_t kBurst = 16;
    // Batches with more to come a result delivers with one request ahead before more go out.
    static constexpr uint32_t kRampBatches = 3;

    // How a request ended: the exchange's code and failure kind, and what the statement's
    // HandleMessageError would answer for them.
    struct Outcome {
        int32_t code = -1;
        int32_t kind = 0;
        int32_t handled = -1;
    };

    explicit ReadAhead(Statement& owner);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Sends the next batch request of the owner's result, the replies owed before it left owed.
    // False when the message or the slots cannot be made (nothing is sent then); a request that
    // cannot be sent is kept with its failure. Only while no request is surplus (see Take).
    bool Send();
    // Called when a batch with more to come has been taken: sends requests until as many are in
    // flight as the result has earned (one until kRampBatches such batches, then one per such
    // batch up to kDepth), as one send; at full depth only once kBurst of them have been taken. Stops at
    // the result's known end, at a request that could not be made or sent, and while a new server
    // key is due with replies owed (the next request carries a new session key, which the replies
    // sealed under the old one must not meet).
    void SendAhead();
    // A request has gone out (or failed to) whose outcome a fetch will take.
    bool Requested() const { return live_ != 0; }
    // The outcome of the oldest request, its reply read now when it is still owed (with every reply
    // owed before it); its diagnostics move to the owner's queue. When the server answered, rows
    // swaps with the batch received and status is the reply's continuation status. An outcome that
    // ends the result (a failure, no data, or a status other than 0) leaves the requests after it
    // surplus: their replies are read and dropped.
    Outcome Take(BulkRows& rows, int16_t& status);
    // Forgets every request, its rows and its diagnostics, reading the owed replies first.
    void Drop();
    // Reads every owed reply and keeps it (called by the session before another exchange).
    void Settle() override;

  private:
    struct Slot {
        // The rows of the reply, decoded in place.
        BulkRows rows;
        Outcome outcome;
        int16_t status = 0;
        // The reply is still owed on the session.
        bool owed = false;
        // The reply asks for the server's record, fetched once no reply is owed before its request.
        bool record_due = false;
        DiagQueue diagnostics;
    };
    struct Ring {
        Slot slots[kDepth];
    };

    ClibConnection& Session() const;
    // The slot of the n-th request in flight, the oldest first.
    Slot& At(uint32_t n) { return ring_->slots[(first_ + n) % kDepth]; }
    // Reads the owed replies of the requests up to the n-th in flight; all of them when one of those
    // replies asks for a server's record, which is fetched then.
    void ReadThrough(uint32_t n);
    // Reads the reply of the n-th request in flight into its slot.
    void Receive(uint32_t n);

    Statement& owner_;
    // Made by the first request and sent again for each batch after it; each reply is decoded into
    // the rows of its own slot.
    std::unique_ptr<BulkFetchMessage> message_;
    std::unique_ptr<Ring> ring_;
    // The slot of the oldest request in flight, the requests in flight, and how many of them (the
    // oldest) a fetch will take: the others are surplus, past the result's known end.
    uint32_t first_ = 0;
    uint32_t used_ = 0;
    uint32_t live_ = 0;
    // The result's end is known: a failure, no data, or a batch that ended it was received.
    bool ended_ = false;
    // Batches with more to come taken from the current result.
    uint32_t full_batches_ = 0;
    // The room every slot without rows was given: the largest batch taken so far.
    BulkRows::Extent reserved_;
};

} // namespace vrexdrv
