// Loopback TCP client helpers (see loopback.h).
#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vrex_test {

// Gives tests a plain blocking IPv4 client: loopback_connect hands an open socket to the caller,
// who closes it, while send_all and wait_peer_end work on that socket and leave it open. Calls
// interrupted by a signal are repeated in the send and wait loops.
int loopback_connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool send_all(int fd, const std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // send may take only part of the data, so done marks where the next call goes on.
        // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE that
        // would end the test process.
        ssize_t sent = ::send(fd, data + done, n - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

bool wait_peer_end(int fd, int guard_ms, Bytes* rest) {
    std::uint8_t buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The guard time starts anew with each poll, so it limits the silence between arrivals.
        int ready = ::poll(&p, 1, guard_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
        if (got < 0)
            return false;
        // Appended to what rest already holds; bytes received before a time-out or error stay
        // there too.
        if (rest != nullptr)
            rest->insert(rest->end(), buf, buf + got);
    }
}

} // namespace vrex_test
