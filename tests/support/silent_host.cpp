// A loopback host that accepts and stays silent (see silent_host.h).
#include "support/silent_host.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vrex_test {

// Listens on a loopback port but makes no accept call, so a client connects and then waits for an
// answer. port_ stays 0 unless each step succeeds, which is what ok() tests.
SilentHost::SilentHost() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 64) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
}

SilentHost::~SilentHost() {
    if (fd_ >= 0)
        close(fd_);
}

} // namespace vrex_test
