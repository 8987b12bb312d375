// The deadline of a connection's handshake and login: a peer that has not logged in when it
// passes (idle, or sending a handshake or login slowly) has its connection shut down, which ends
// the session's blocked read, and the closing is logged. A login in time disarms it. In a client
// handler, whose process serves this one connection, the deadline also bounds whatever else the
// login waits on (a database host that a client named and that never answers, a name look-up):
// when the session has not ended shortly after its connection was shut down, the process ends.
//
// Threads: a watcher thread waits for the deadline; Disarm and the destructor run on the session's
// thread. The watcher touches only the socket (shutdown), the log and, when it must, the process's
// end.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/threads.h"

class LoginDeadline {
  public:
    // What the deadline ends: the connection (the session then ends by itself), or in a client
    // handler also the process when the session has not ended within END_GRACE_MS after that.
    enum class Ends { Connection, Process };
    static constexpr int END_GRACE_MS = 1000;
    // The exit code of a process ended at the deadline.
    static constexpr int EXIT_CODE = 3;

    // Watches socket for seconds (0 or less: no deadline, no thread). peer names it in the log.
    LoginDeadline(int socket, int seconds, std::string peer, Ends ends = Ends::Connection);
    ~LoginDeadline();
    LoginDeadline(const LoginDeadline&) = delete;
    LoginDeadline& operator=(const LoginDeadline&) = delete;

    // The login is done (or the session is over): the deadline no longer applies. Waits for the
    // watcher to end.
    void Disarm();
    // Whether the deadline passed and closed the connection.
    bool Expired();

  private:
    void Watch(int seconds);

    int socket_;
    std::string peer_;
    Ends ends_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool disarmed_ = false;
    bool expired_ = false;
    HereThread watcher_;
};
