// CloseAhead: the close of a cursor whose result has already ended, sent without waiting for its
// reply. Nothing the application waits for rides on that reply, so the session owes it and the
// next exchange on the connection reads it first (a keyed lookup saves one round trip per
// execution). A server that refuses the close has its record fetched and dropped there, so no
// stale record is left pending for the statement.
//
// Threads: used under the call lock of the statement's connection, like the statement that owns it.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/session/clib_connection.h"

namespace vrexdrv {

class SqlAbstractMessage;
class Statement;

class CloseAhead final : public OwedReply {
  public:
    explicit CloseAhead(Statement& owner);
    ~CloseAhead();
    CloseAhead(const CloseAhead&) = delete;
    CloseAhead& operator=(const CloseAhead&) = delete;

    // Sends the close request with its reply left owed: 1, or 0 with kind when it was not sent.
    int Send(std::unique_ptr<SqlAbstractMessage> request, int32_t& kind);
    // Reads the owed reply (called by the session before another exchange).
    void Settle() override;

  private:
    Statement& owner_;
    std::unique_ptr<SqlAbstractMessage> message_;
    bool owed_ = false;
};

} // namespace vrexdrv
