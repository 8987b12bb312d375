// ReadAhead: the next batch of a statement's result, asked for as soon as the batch before it has
// arrived, so that the server fills it while the application uses the rows before it. The request
// goes out at once and its reply stays owed on the session: the fetch that needs the rows reads it,
// or any other exchange on the connection reads it first and it waits here for that fetch. The
// outcome is the same whoever reads the reply: a server's diagnostic record is fetched as soon as
// the reply is read (the server keeps it only until the next request) and kept for the fetch. The
// message and the storage its rows are decoded into are kept from batch to batch, so the batches
// after a result's first allocate nothing.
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

    // Sends the next batch request of the owner's result. False when the message cannot be made
    // (nothing is sent then); a request that cannot be sent is kept with its failure.
    bool Send();
    // A request has gone out (or failed to) whose outcome has not been taken.
    bool Requested() const { return requested_; }
    // The outcome of the request, its reply read now when it is still owed; its diagnostics move to
    // the owner's queue. When the server answered, rows swaps with the batch received and status is
    // the reply's continuation status.
    Outcome Take(BulkRows& rows, int16_t& status);
    // Forgets the request, its rows and its diagnostics, reading its reply first when it is owed.
    void Drop();
    // Reads the owed reply and keeps it (called by the session before another exchange).
    void Settle() override;

  private:
    ClibConnection& Session() const;

    Statement& owner_;
    // Made by the first request and sent again for each batch after it.
    std::unique_ptr<BulkFetchMessage> message_;
    // The rows of the reply, decoded in place.
    BulkRows incoming_;
    Outcome outcome_;
    bool requested_ = false;
    // The reply is still owed on the session.
    bool owed_ = false;
    DiagQueue diagnostics_;
};

} // namespace vrexdrv
