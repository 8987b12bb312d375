// zvdbsrv's network loop: listens on every configured address (one port for all; port 0 picks a
// free one), accepts connections and serves them all from one single-threaded poll loop with
// non-blocking sockets, so a slow or broken client never holds up the others. Frames are
// assembled per connection and handed to the request handling (session.h).
//
// Threads: single-threaded; construct, listen and run from one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zvdbsrv/state.h"

class ZvServer {
  public:
    explicit ZvServer(ZvShared& shared) : shared_(shared) {}
    ~ZvServer();
    ZvServer(const ZvServer&) = delete;
    ZvServer& operator=(const ZvServer&) = delete;

    // Binds every listen address. False with err set.
    bool listen(std::string& err);
    // The bound port (valid after listen).
    int port() const { return port_; }
    // Serves until stop_fd becomes readable. Returns 0, or -1 when polling fails.
    int run(int stop_fd);

  private:
    void accept_from(int listen_fd);
    void read_from(ZvConn& conn);
    void write_to(ZvConn& conn);
    void handle_input(ZvConn& conn);
    void close_conn(ZvConn& conn);
    // Brings the total of buffered input up to date with conn's input bytes.
    void count_input(ZvConn& conn);

    ZvShared& shared_;
    std::vector<int> listeners_;
    std::vector<std::unique_ptr<ZvConn>> conns_;
    int port_ = 0;
    size_t buffered_ = 0; // input bytes held for all connections together (--max-buffered)
};
