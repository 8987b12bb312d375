// Test helper: a loopback host that accepts connections (the system completes them into its
// queue) and never says a word, as a database or directory server that hangs would.
//
// Threads: one test thread owns each object.
#pragma once

#include <string>

namespace vrex_test {

class SilentHost {
  public:
    SilentHost();
    ~SilentHost();
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    // "127.0.0.1:port".
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    // false when it could not listen.
    bool ok() const { return port_ != 0; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace vrex_test
