// A watchdog for one status-page connection: when its deadline passes before it is moved or the
// watchdog goes, it shuts the socket down (reading only, while the request is read, so the error
// page can still go out; both ways while sending), so a blocked read or send of the connection's
// thread (also one inside the TLS library) returns at once. This bounds a client that sends or reads a byte
// at a time, which per-call socket time-outs do not.
//
// Threads: the owner (a status-page connection thread) arms it; the watchdog's own thread only
// calls shutdown on the socket.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class HttpWatchdog {
  public:
    explicit HttpWatchdog(int socket);
    ~HttpWatchdog();
    HttpWatchdog(const HttpWatchdog&) = delete;
    HttpWatchdog& operator=(const HttpWatchdog&) = delete;

    // The monotonic time (http_now_ms) by which the current step must end, and how the socket is
    // shut down then (SHUT_RD or SHUT_RDWR).
    void Arm(int64_t deadline_ms, int how);
    // True once the deadline passed and the socket was shut down.
    bool Fired();

  private:
    void Run();

    int socket_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t deadline_ms_ = 0; // 0: none
    int how_ = 0;
    bool stop_ = false;
    bool fired_ = false;
    std::thread thread_;
};
