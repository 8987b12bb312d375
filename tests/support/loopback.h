// A test's client end of a loopback TCP connection: connect to a port on 127.0.0.1, send every
// byte, and wait for the peer to end the stream. Every wait is bounded by a guard time (an event
// wait, never a sleep). Free functions; each socket belongs to one test thread.
#pragma once

#include <cstddef>

#include "support/bytes.h"

namespace vrex_test {

// A socket connected to 127.0.0.1:port (close-on-exec, TCP_NODELAY, so each send leaves at
// once), or -1 when the connection is refused.
int loopback_connect(int port);

// Sends all n bytes; false when the peer is gone.
bool send_all(int fd, const std::uint8_t* data, std::size_t n);

// Reads until the peer ends the stream (or resets it); true when it did within the guard time.
// The bytes that arrived before the end go to rest when given.
bool wait_peer_end(int fd, int guard_ms, Bytes* rest = nullptr);

} // namespace vrex_test
