// The socket-pair peer of the exchange tests.
#include "exchange_fixture.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vrex_test {

PeerSession::PeerSession() {
    int fds[2];
    // A stream socket keeps no message boundaries, which is why the reads and writes below loop
    // until their count is reached.
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        // peer_ is still -1 here, so the destructor has nothing to close.
        return;
    }
    session_.socketDescriptor = fds[0];
    // The pair stands for a connection already made: no start of the network layer to balance.
    session_.state = vrexdrv::ClibConnection::So_Started;
    peer_ = fds[1];
    // A failing exchange must not leave the peer waiting for bytes that never come.
    timeval limit{10, 0};
    // After ten seconds without data a blocking recv fails, and read_exact() then returns an empty
    // result.
    setsockopt(peer_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

PeerSession::~PeerSession() {
    // Members are destroyed after this body, so session_ already has So_None when its own
    // destructor runs.
    session_.state = vrexdrv::ClibConnection::So_None;
    if (peer_ >= 0)
        ::close(peer_);
}

void PeerSession::send(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed stream into an error return instead of a SIGPIPE
        // that would end the test program.
        const ssize_t n = ::send(peer_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << std::strerror(errno);
        done += static_cast<size_t>(n);
    }
}

void PeerSession::close_peer() {
    if (peer_ >= 0)
        ::shutdown(peer_, SHUT_WR);
}

// Drains the socket without waiting: call it after the exchange, and expect a second call to
// return only newer bytes.
Bytes PeerSession::received() {
    Bytes out;
    uint8_t chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(peer_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0)
            break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

Bytes PeerSession::read_exact(size_t n) {
    Bytes out(n);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::recv(peer_, out.data() + done, n - done, 0);
        if (got <= 0)
            return {};
        done += static_cast<size_t>(got);
    }
    return out;
}

namespace {

// Copies the value in host byte order, so frames match the hex written in the tests only on a
// little-endian host.
template <class T> void append(Bytes& out, T v) {
    uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    out.insert(out.end(), b, b + sizeof v);
}

} // namespace

// The length counts the body alone, not the message number: message 9 with a four-byte body starts
// 04 00 00 00 09 00 and is ten bytes long.
Bytes request_frame(int message, const Bytes& body) {
    Bytes out;
    append(out, static_cast<int32_t>(body.size()));
    append(out, static_cast<int16_t>(message));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes reply_frame(const Bytes& body) {
    Bytes out;
    append(out, static_cast<int32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace vrex_test
