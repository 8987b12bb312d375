// The deadline of a connection's handshake and login: a peer that has not logged in when it
// passes (idle, or sending a handshake or login slowly) has its connection shut down, which ends
// the session's blocked read, and the closing is logged. A login in time disarms it.
//
// Threads: a watcher thread waits for the deadline; Disarm and the destructor run on the session's
// thread. The watcher touches only the socket (shutdown) and the log.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class LoginDeadline {
  public:
    // Watches socket for seconds (0 or less: no deadline, no thread). peer names it in the log.
    LoginDeadline(int socket, int seconds, std::string peer);
    ~LoginDeadline();
    LoginDeadline(const LoginDeadline&) = delete;
    LoginDeadline& operator=(const LoginDeadline&) = delete;

    // The login is done: the deadline no longer applies. Waits for the watcher to end.
    void Disarm();
    // Whether the deadline passed and closed the connection.
    bool Expired();

  private:
    void Watch(int seconds);

    int socket_;
    std::string peer_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    bool expired_ = false;
    std::thread watcher_;
};
