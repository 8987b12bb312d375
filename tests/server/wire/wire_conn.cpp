// Loopback TCP client of the wire tests (see wire_conn.h).
#include "server/wire/wire_conn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace wire_test {

bool WireConn::connect(int port) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close();
        return false;
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool WireConn::send(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

Got WireConn::recv(std::size_t n, Bytes& out, int guard_ms) {
    out.assign(n, 0);
    std::size_t done = 0;
    while (done < n) {
        pollfd p{fd_, POLLIN, 0};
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
    unsigned char buf[4096];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, guard_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
        if (got < 0)
            return false;
        if (rest)
            rest->insert(rest->end(), buf, buf + got);
    }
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
