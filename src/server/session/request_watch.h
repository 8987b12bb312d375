// The watch over a logged-in session's requests: while a request runs (a statement executes, a
// result is fetched), a client that hangs up has the request abandoned: the watch logs the hang-up
// and shuts the connection down, so the session ends as soon as the request returns (its end rolls
// back what was open and closes the databases). In a client handler, which serves this one client,
// a request still running END_GRACE_MS later ends the process (exit code EXIT_CODE): its database
// connections close with it, so the database server rolls back what was open and stops working
// for a client that is gone. A client that stays connected is never disturbed, and a hang-up
// between requests is left to the session, whose next read ends it. A client that closes only its
// sending side (after its last request) counts as gone.
//
// The watcher thread starts with the first request and then sleeps in the kernel until the client
// hangs up or the watch ends: an idle session costs no wake-ups, and a request none (Begin and Done
// are atomic stores; Begin signals only after a hang-up seen between requests).
//
// Threads: Begin and Done on the session's thread, which also owns the object; the watcher thread
// touches only the socket (poll, shutdown), the log and, when it must, the process's end.
#pragma once

#include <atomic>
#include <string>

#include "platform/threads.h"

class RequestWatch {
  public:
    // What a hang-up during a request ends besides the connection.
    enum class Ends { Connection, Process };
    static constexpr int END_GRACE_MS = 1000;
    static constexpr int EXIT_CODE = 4;

    // Watches socket; peer and user name the client in the log.
    RequestWatch(int socket, std::string peer, std::string user, Ends ends);
    ~RequestWatch();
    RequestWatch(const RequestWatch&) = delete;
    RequestWatch& operator=(const RequestWatch&) = delete;

    // A request starts (the first one starts the watcher thread), and it has returned.
    void Begin();
    void Done() { busy_.store(false); }
    // Whether a hang-up abandoned a request.
    bool Abandoned() const { return abandoned_.load(); }

  private:
    // The watch cannot be kept (err: why): logged, the session then runs unwatched.
    void CannotWatch(int err);
    void Watch();
    // Waits until the client hangs up (true) or the watch ends (false).
    bool AwaitHangUp();
    // The hang-up during a request: log, shut down, and end the process when it must.
    void Abandon();
    // Waits for the event that Begin and the destructor signal, at most ms (negative: no limit),
    // and clears it.
    void Sleep(int ms);

    int socket_;
    std::string peer_;
    std::string user_;
    Ends ends_;
    // Signalled to stop the watcher, and by Begin once the watcher has seen a hang-up.
    int wake_ = -1;
    std::atomic<bool> busy_{false};
    std::atomic<bool> hungUp_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> abandoned_{false};
    HereThread watcher_;
};
