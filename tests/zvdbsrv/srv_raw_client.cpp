// A bare TCP client for zvdbsrv tests (see srv_raw_client.h).
#include "srv_raw_client.h"

#include "support/bytes.h"
#include "support/loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// Connects to a local port, sends raw bytes and cuts the reply stream into frames by their 4-byte
// length prefix. read_frame reads the prefix and then the body, both through read_exact, which
// gathers partial receives. The object owns the descriptor and closes it in the destructor.
RawClient::RawClient(int port) : fd_(vrex_test::loopback_connect(port)) {}

RawClient::~RawClient() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawClient::send(const Bytes& bytes) {
    return vrex_test::send_all(fd_, bytes.data(), bytes.size());
}

bool RawClient::read_exact(uint8_t* p, size_t n, int guard_ms) {
    size_t got = 0;
    while (got < n) {
        // The guard time starts anew with this wait, so it bounds the silence between chunks and
        // not the whole read.
        pollfd pfd{fd_, POLLIN, 0};
        if (::poll(&pfd, 1, guard_ms) <= 0)
            return false;
        ssize_t r = ::recv(fd_, p + got, n - got, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

Bytes RawClient::read_frame(int guard_ms) {
    Bytes frame(4);
    if (!read_exact(frame.data(), 4, guard_ms))
        return {};
    uint32_t len =
        (uint32_t{frame[0]} << 24) | (uint32_t{frame[1]} << 16) | (uint32_t{frame[2]} << 8) | frame[3];
    // The 64 MiB limit is checked before the resize, so a bad length cannot cause a huge
    // allocation.
    if (len > (64u << 20))
        return {};
    frame.resize(4 + size_t{len});
    if (len > 0 && !read_exact(frame.data() + 4, len, guard_ms))
        return {};
    return frame;
}

bool RawClient::closed_by_peer(int guard_ms) {
    return vrex_test::wait_peer_end(fd_, guard_ms);
}

bool RawClient::handshake() {
    return send(handshake_request()) && !read_frame().empty();
}

Bytes frame(const Bytes& body) {
    return vrex_test::frame_of(body);
}

uint32_t le32_at(const Bytes& b, size_t at) {
    return vrex_test::load32(b, at, vrex_test::ByteOrder::Little);
}

Bytes handshake_request() {
    // 0x29 is 41, the bytes after the prefix: 8 of fixed text, two 16-bit numbers, then three
    // strings whose counts include the closing zero, such as 6 for WIN32.
    return {0x00, 0x00, 0x00, 0x29, 'Z', 'V',  '.',  'D',  'B',  'S',  'R',  'V', 0x00, 0x18, 0x04,
            0xd2, 0x00, 0x06, 'W',  'I', 'N',  '3',  '2',  0x00, 0x00, 0x0a, 'I', 'S',  'O',  '8',
            '8',  '5',  '9',  '/',  '1', 0x00, 0x00, 0x07, 't',  'e',  's',  't', 'e',  'r',  0x00};
}
