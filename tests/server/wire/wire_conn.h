// One client connection of the wire tests to a session host on the loopback interface: send bytes
// exactly as a test wrote them, receive an exact number of bytes, and tell a closed connection from
// one that merely stays silent. Every wait is bounded by a guard time (an event wait, never a
// sleep). One test thread owns each connection.
#pragma once

#include <cstddef>

#include "support/bytes.h"

namespace wire_test {

using vrex_test::Bytes;

enum class Got { Ok, Closed, Timeout, Error };

class WireConn {
  public:
    WireConn() = default;
    ~WireConn() { close(); }
    WireConn(const WireConn&) = delete;
    WireConn& operator=(const WireConn&) = delete;

    bool connect(int port);
    bool send(const Bytes& bytes);
    // Exactly n bytes into out (replacing it); Closed when the peer ended the stream first.
    Got recv(std::size_t n, Bytes& out, int guard_ms = 20000);
    // Reads until the peer closes; true when it did within the guard time. The bytes that arrived
    // before the end go to rest when given.
    bool wait_closed(Bytes* rest = nullptr, int guard_ms = 20000);
    // Ends our sending side; the peer sees the end of its input.
    void shutdown_send();
    void close();
    bool open() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

} // namespace wire_test
