// The watch over a logged-in session's requests: while a request runs (a statement executes, a
// result is fetched), a watcher thread looks at the client's socket at least every
// POLL_MS and, when the client has hung up, abandons the request: it logs the hang-up and shuts
// the connection down, so the session ends as soon as the request returns (its end rolls back
// what was open and closes the databases). In a client handler, which serves this one client, a
// request still running END_GRACE_MS later ends the process (exit code EXIT_CODE): its database
// connections close with it, so the database server rolls back what was open and stops working
// for a client that is gone. A client that stays connected is never disturbed, and a hang-up
// between requests is left to the session, whose next read ends it.
//
// Threads: Begin and Done on the session's thread (plain atomic stores, no wake-up per request);
// the watcher thread touches only the socket (poll, shutdown), the log and, when it must, the
// process's end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class RequestWatch {
  public:
    // What a hang-up during a request ends besides the connection.
    enum class Ends { Connection, Process };
    static constexpr int POLL_MS = 500;
    static constexpr int END_GRACE_MS = 1000;
    static constexpr int EXIT_CODE = 4;

    // Watches socket; peer and user name the client in the log. Starts its thread.
    RequestWatch(int socket, std::string peer, std::string user, Ends ends);
    ~RequestWatch();
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

    void Begin() { busy_.store(true, std::memory_order_release); }
    void Done() { busy_.store(false, std::memory_order_release); }
    // Whether a hang-up abandoned a request.
    bool Abandoned() const { return abandoned_.load(); }

  private:
    void Watch();
    // The hang-up during a request: log, shut down, and end the process when it must.
    void Abandon(std::unique_lock<std::mutex>& hold);

    int socket_;
    std::string peer_;
    std::string user_;
    Ends ends_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> abandoned_{false};
    std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watcher_;
};
