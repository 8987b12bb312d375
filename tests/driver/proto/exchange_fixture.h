// A session whose peer is the test itself: the driver's ClibConnection on one end of a socket
// pair, the test reading request frames and writing reply frames on the other. Replies are written
// before the exchange runs (the pair buffers them), so nothing waits on another thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/session/clib_connection.h"
#include "wire_bytes.h"

namespace vrex_test {

class PeerSession {
  public:
    PeerSession();
    ~PeerSession();
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    vrexdrv::ClibConnection& session() { return session_; }
    // Writes bytes as the server would.
    void send(const Bytes& bytes);
    // Ends the server's side of the stream after what was sent (the driver may still send).
    void close_peer();
    // Everything the driver has sent so far.
    Bytes received();
    // Waits for exactly n bytes from the driver (empty when the stream ends first).
    Bytes read_exact(size_t n);

  private:
    vrexdrv::ClibConnection session_;
    int peer_ = -1;
};

// A plain request frame: body length, message number, body.
Bytes request_frame(int message, const Bytes& body);
// A plain reply frame: body length, then body.
Bytes reply_frame(const Bytes& body);

} // namespace vrex_test
