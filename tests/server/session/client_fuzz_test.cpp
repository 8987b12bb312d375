// Bounded fuzz loop over whole sessions: random and mutated opening bytes, A03 items, A02 blocks
// and frames after a valid handshake, each run as one session over a socket pair. Every session
// must end (the driver's side is closed after the input) without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <string>

#include "server/session/client_fixture.h"
#include "support/fuzz_loop.h"

namespace vrex_test {
namespace {

int RunOneSession(const uint8_t* data, size_t size) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    if (size > 0 && write(fds[1], data, size) != static_cast<ssize_t>(size)) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    shutdown(fds[1], SHUT_WR);
    { Client session(fds[0], "127.0.0.1", "fuzz", 1); }
    close(fds[0]);
    close(fds[1]);
    return 0;
}

std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

class ClientFuzz : public ClientFixture {};

TEST_F(ClientFuzz, SessionsEndOnAnyInput) {
    Bytes hello = Cat({{'L', 30}, Item('c', "ISO8859-1"), Item('o', "LINUX"), {0x0A, 0}});
    Bytes a02 = Cat({{'H', 8}, B(" LINUX ISO8859-1 fred")});
    a02.resize(80, 0);
    std::vector<std::string> seeds = {
        Text(hello),
        Text(Cat({hello, {0x02, 0, 0, 0, 0x1B, 0, 0x01, 0}, {0, 0, 0, 0, 0, 0}})),
        Text(Cat({hello, {0x08, 0, 0, 0, 0x0F, 0, 1, 0, 0, 0, 0, 0, 0, 0}})),
        Text(Cat(
            {{'H', 30}, {'a', 255, 0x01, 0x00}, Bytes(256, 'x'), Item('c', "HPROMAN8"), {0x0A, 2, 0, 0}})),
        Text(Cat({a02, {0, 0, 0, 0x02, 0, 0x1B, 0, 0x01}})),
    };
    FuzzLoopOptions options;
    options.mutations_per_seed = 30;
    options.random_inputs = 300;
    EXPECT_GT(run_fuzz_loop(RunOneSession, seeds, options), 300u);
}

} // namespace
} // namespace vrex_test
