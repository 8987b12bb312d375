// Steps of the tests that edit a running vrexodbcd's files: a writer that holds a file open,
// fred's login and its outcome, a connection from a loopback address of choice, and SIGHUP with
// the listener's answer to it.
//
// Threads: the test's.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "wireclient/wire_session.h"

namespace vrex_test {

// A writer of a file of the server's tree that has written part of its text and holds the file
// open until the test lets it finish.
class HeldWriter {
  public:
    HeldWriter(const std::string& path, int flags)
        : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0600)) {}
    ~HeldWriter() { Close(); }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;
    bool open() const { return fd_ >= 0; }
    bool Write(const std::string& text) {
        return fd_ >= 0 && ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// A user's login from 127.0.0.1: -1 refused (no connection or no login), 0 in plain, 1 encrypted.
inline int login_as(const OdbcServer& server, const std::string& user, const std::string& password,
                    const std::string& dsn = "Shop") {
    wire::Session session;
    if (!session.open(server.address(), {}) || session.connect(dsn, user, password) != wire::RC_SUCCESS)
        return -1;
    return session.secure() ? 1 : 0;
}

inline int fred_login(const OdbcServer& server, const std::string& password = "fredpw",
                      const std::string& dsn = "Shop") {
    return login_as(server, "fred", password, dsn);
}

// Whether a connection from local gets through the handshake (a refused one is closed at once).
// The answer is awaited at most guard_s seconds: a listener held up elsewhere counts as refusing.
inline bool let_in(const OdbcServer& server, const char* local, int guard_s = 20) {
    wire::Session session;
    const int socket = connect_from(local, server.port());
    timeval bound{guard_s, 0};
    if (socket >= 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return session.open_socket(socket, {});
}

// SIGHUP, and the listener's line once it has read the files.
inline bool hang_up(OdbcServer& server) {
    const size_t before = lines_with(server.log(), "SIGHUP: the configuration files").size();
    if (kill(server.process().pid(), SIGHUP) != 0)
        return false;
    return eventually([&] {
        return lines_with(server.log(), "SIGHUP: the configuration files").size() > before ||
               lines_with(server.log(), "(SIGHUP: the limits and guards in force are kept)").size() > 0;
    });
}

} // namespace vrex_test
