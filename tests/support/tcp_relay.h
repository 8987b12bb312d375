// A TCP relay for tests that must see the wire: it listens on a free loopback port, forwards each
// connection it accepts to a port on 127.0.0.1, and keeps a copy of every byte that passes in
// either direction, so that a test can tell whether a client and a server spoke in clear.
//
// Threads: one thread of its own forwards; the test's thread starts and destroys the relay and
// reads the bytes (under the relay's lock) at any time.
#pragma once

#include <mutex>
#include <string>
#include <thread>

namespace vrex_test {

class TcpRelay {
  public:
    TcpRelay() = default;
    ~TcpRelay(); // stops forwarding and closes every socket
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // Listens and starts forwarding to 127.0.0.1:target_port; false when it cannot listen.
    bool start(int target_port);
    // The port it listens on (after start).
    int port() const { return port_; }
    // Every byte forwarded so far, both directions in the order they passed.
    std::string bytes() const;
    // The number of connections accepted so far.
    int connections() const;

  private:
    void run();

    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    int target_port_ = 0;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string bytes_;
    int connections_ = 0;
};

} // namespace vrex_test
