// Test helper: a loopback listener that never answers a new connection. Its accept queue holds
// one connection (made here and never accepted), so the system drops every further connection
// request and a client's connect stays in progress until it gives up.
//
// Threads: one test thread owns each object.
#pragma once

#include <cstdint>

namespace vrex_test {

class FullListener {
  public:
    FullListener() = default;
    ~FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // Listens on address ("127.0.0.1" or "::1") and port (0: one chosen by the system), then
    // fills the queue. false when that cannot be done here.
    bool open(const char* address, uint16_t port = 0);
    uint16_t port() const { return port_; }

  private:
    int listener_ = -1;
    int filler_ = -1;
    uint16_t port_ = 0;
};

} // namespace vrex_test
