// A loopback listener whose accept queue is full (see full_listener.h).
#include "support/full_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vrex_test {
namespace {

// The socket address of address and port, and its length (0 when address is not numeric).
socklen_t make_address(const char* address, uint16_t port, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        return sizeof *v4;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        return sizeof *v6;
    }
    return 0;
}

} // namespace

FullListener::~FullListener() {
    if (filler_ >= 0)
        close(filler_);
    if (listener_ >= 0)
        close(listener_);
}

bool FullListener::open(const char* address, uint16_t port) {
    sockaddr_storage addr;
    const socklen_t len = make_address(address, port, addr);
    if (len == 0)
        return false;
    auto* sa = reinterpret_cast<sockaddr*>(&addr);
    listener_ = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return false;
    const int on = 1;
    if (addr.ss_family == AF_INET6)
        setsockopt(listener_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    // A backlog of 0 leaves room for exactly one connection in the accept queue.
    if (bind(listener_, sa, len) != 0 || listen(listener_, 0) != 0)
        return false;
    socklen_t bound_len = len;
    if (getsockname(listener_, sa, &bound_len) != 0)
        return false;
    port_ = ntohs(addr.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&addr)->sin_port
                                            : reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    filler_ = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return filler_ >= 0 && connect(filler_, sa, len) == 0;
}

} // namespace vrex_test
