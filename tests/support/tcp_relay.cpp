// The test relay (see tcp_relay.h).
#include "support/tcp_relay.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vrex_test {

namespace {

// Copies bytes between the two sockets of each connection while recording them. start() opens the
// listener and a wake pipe and then launches run(), whose poll loop accepts clients, connects each
// to the target through connect_loopback() and passes data on with write_all(). bytes_ and
// connections_ are shared with the test's thread and guarded by mutex_; a byte on the wake pipe
// ends the loop.
int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        // send() may take only part of the data, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
        // end the test process.
        ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

TcpRelay::~TcpRelay() {
    if (thread_.joinable()) {
        // run() polls with no timeout, so this byte is what wakes it. The join comes before the
        // closes because the thread still uses these descriptors.
        char stop = 0;
        (void)!::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listen_fd_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

bool TcpRelay::start(int target_port) {
    target_port_ = target_port;
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        return false;
    port_ = ntohs(addr.sin_port);
    // Started last: run() reads the descriptors and target_port_ without a lock, so they must be
    // set before it begins.
    thread_ = std::thread([this] { run(); });
    return true;
}

std::string TcpRelay::bytes() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return bytes_;
}

int TcpRelay::connections() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return connections_;
}

void TcpRelay::run() {
    // Sockets in pairs: [2k] and [2k + 1] forward to each other; -1 once closed.
    std::vector<int> ends;
    for (;;) {
        std::vector<pollfd> polled = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        // poll() skips negative descriptors and reports no events for them, so closed ends keep
        // their slots and polled[i + 2] stays the entry for ends[i].
        for (int fd : ends)
            polled.push_back({fd, static_cast<short>(fd >= 0 ? POLLIN : 0), 0});
        if (::poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (polled[0].revents != 0)
            break;
        // The pairs polled this round; one accepted below is polled from the next.
        const size_t polled_ends = ends.size();
        if (polled[1].revents != 0) {
            int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            int server = client >= 0 ? connect_loopback(target_port_) : -1;
            if (server < 0 && client >= 0)
                ::close(client);
            if (server >= 0) {
                ends.push_back(client);
                ends.push_back(server);
                std::lock_guard<std::mutex> hold(mutex_);
                ++connections_;
            }
        }
        for (size_t i = 0; i < polled_ends; ++i) {
            if (polled[i + 2].revents == 0 || ends[i] < 0)
                continue;
            char buffer[16384];
            ssize_t n = ::recv(ends[i], buffer, sizeof buffer, 0);
            // Flipping the lowest bit gives the other half of the pair: 4 becomes 5 and 5 becomes
            // 4.
            int& partner = ends[i ^ 1];
            if (n > 0) {
                {
                    // Recorded before it is sent on, so what a receiver has got is already in
                    // bytes().
                    std::lock_guard<std::mutex> hold(mutex_);
                    bytes_.append(buffer, static_cast<size_t>(n));
                }
                if (write_all(partner, buffer, static_cast<size_t>(n)))
                    continue;
            } else if (n < 0 && errno == EINTR) {
                continue;
            }
            // One end finished or failed: the connection ends on both.
            ::close(ends[i]);
            ::close(partner);
            // With both at -1, events polled this round for the partner are skipped by the test
            // above.
            ends[i] = partner = -1;
        }
    }
    for (int fd : ends)
        if (fd >= 0)
            ::close(fd);
}

} // namespace vrex_test
