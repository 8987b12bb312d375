// The scripted loopback peer.
#include "driver/support/stub_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace vrex_test {

// Each byte becomes two hex digits and a blank, so 0x0a 0xff gives "0a ff " with the blank at the
// end; cell has room for these three characters and the terminator.
std::string HexText(const std::vector<uint8_t>& bytes) {
    std::string out;
    char cell[4];
    for (uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, "%02x ", b);
        out += cell;
    }
    return out;
}

// The port is left 0 in the bind, so the system picks a free one and getsockname reads it back.
// Listening starts here, so a client may connect even before Serve accepts. If a call fails, port_
// stays empty.
StubPeer::StubPeer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = std::to_string(ntohs(address.sin_port));
}

// The join comes first because the peer's thread uses both sockets until its script ends, and
// destroying a joinable std::thread would terminate the process.
StubPeer::~StubPeer() {
    if (thread_.joinable())
        Finish();
    if (client_ >= 0)
        close(client_);
    if (listener_ >= 0)
        close(listener_);
}

std::string StubPeer::ReadExact(int socket, uint8_t* into, size_t n) {
    size_t got = 0;
    while (got < n) {
        // One recv may deliver only part of what was asked for, hence the loop. A timeout gives -1
        // and is reported like a closed stream, with the count received so far.
        const ssize_t r = recv(socket, into + got, n - got, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return "stream ended after " + std::to_string(got) + " of " + std::to_string(n) + " bytes";
        got += static_cast<size_t>(r);
    }
    return "";
}

std::string StubPeer::WriteAll(int socket, const uint8_t* data, size_t n) {
    size_t sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would
        // end the whole test process.
        const ssize_t r = send(socket, data + sent, n - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return "send failed";
        sent += static_cast<size_t>(r);
    }
    return "";
}

StubPeer& StubPeer::Expect(Bytes bytes, std::string what) {
    return Run([bytes = std::move(bytes), what = std::move(what)](int s) -> std::string {
        Bytes got(bytes.size());
        std::string error = ReadExact(s, got.data(), got.size());
        if (!error.empty())
            return what + ": " + error;
        if (got != bytes)
            return what + ": expected " + HexText(bytes) + "\n got " + HexText(got);
        return "";
    });
}

StubPeer& StubPeer::Read(size_t n, Bytes* into) {
    // The step keeps the bare pointer and fills it on the peer's thread, so the target must
    // outlive the script.
    return Run([n, into](int s) {
        into->resize(n);
        return ReadExact(s, into->data(), n);
    });
}

StubPeer& StubPeer::Reply(Bytes bytes) {
    return Run([bytes = std::move(bytes)](int s) { return WriteAll(s, bytes.data(), bytes.size()); });
}

// The other builder methods add their steps through here. Nothing locks steps_, so the script must
// be complete before Start.
StubPeer& StubPeer::Run(Custom step) {
    steps_.push_back(std::move(step));
    return *this;
}

StubPeer& StubPeer::Close() {
    return Run([this](int) {
        close(client_);
        // Keeps the destructor from closing a descriptor number that may have been reused. Later
        // steps are handed -1, so their reads and writes fail.
        client_ = -1;
        return std::string();
    });
}

StubPeer& StubPeer::ExpectEnd() {
    return Run([](int s) -> std::string {
        uint8_t byte;
        // A timeout or a reset gives -1 and fails with the same text as an unexpected byte.
        const ssize_t r = recv(s, &byte, 1, 0);
        return r == 0 ? "" : "expected the end of the stream, got more";
    });
}

void StubPeer::Start() {
    thread_ = std::thread([this] { Serve(); });
}

void StubPeer::Serve() {
    // A client that never comes or stops talking ends the script instead of hanging the test.
    pollfd waiting{listener_, POLLIN, 0};
    // The wait is limited to 10 seconds, as accept alone would block without end; after a timeout
    // client_ is still -1.
    if (poll(&waiting, 1, 10000) == 1)
        client_ = accept(listener_, nullptr, nullptr);
    if (client_ < 0) {
        failure_ = "no client connected";
        return;
    }
    // The 10 seconds apply to each recv, not to the whole script.
    timeval limit{10, 0};
    setsockopt(client_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    for (size_t i = 0; i < steps_.size(); ++i) {
        std::string error = steps_[i](client_);
        if (!error.empty()) {
            failure_ = "step " + std::to_string(i) + ": " + error;
            // The client reads the end of the stream rather than waiting for a reply that never comes.
            shutdown(client_, SHUT_RDWR);
            return;
        }
    }
}

std::string StubPeer::Finish() {
    // Joining makes failure_ and the captures readable without a lock. A second call skips the
    // join and returns the same text.
    if (thread_.joinable())
        thread_.join();
    return failure_;
}

} // namespace vrex_test
