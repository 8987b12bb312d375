// Loopback TCP client of the wire tests (see wire_conn.h).
#include "server/wire/wire_conn.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/loopback.h"

namespace wire_test {

// Keeps one socket descriptor, -1 while there is none, and reports how each read ended. connect()
// drops an earlier connection first, so one object can serve several in turn. recv() alternates
// poll() and ::recv() until the count is reached, and the destructor closes what is still open.
bool WireConn::connect(int port) {
    close();
    fd_ = vrex_test::loopback_connect(port);
    return fd_ >= 0;
}

bool WireConn::send(const Bytes& bytes) {
    return vrex_test::send_all(fd_, bytes.data(), bytes.size());
}

Got WireConn::recv(std::size_t n, Bytes& out, int guard_ms) {
    out.assign(n, 0);
    std::size_t done = 0;
    while (done < n) {
        pollfd p{fd_, POLLIN, 0};
        // The guard starts anew for each wait, so it limits a silence and not the whole read.
        int ready = ::poll(&p, 1, guard_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return Got::Timeout;
        if (ready < 0)
            return Got::Error;
        ssize_t got = ::recv(fd_, out.data() + done, n - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A reset counts as an end too; out keeps just the bytes that came before it.
        if (got == 0 || (got < 0 && errno == ECONNRESET)) {
            out.resize(done);
            return Got::Closed;
        }
        if (got < 0)
            return Got::Error;
        done += static_cast<std::size_t>(got);
    }
    return Got::Ok;
}

bool WireConn::wait_closed(Bytes* rest, int guard_ms) {
    return vrex_test::wait_peer_end(fd_, guard_ms, rest);
}

void WireConn::shutdown_send() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_WR);
}

void WireConn::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace wire_test
