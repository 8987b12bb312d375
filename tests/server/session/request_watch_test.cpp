// The watch over a session's requests on a socket pair: a hang-up during a request abandons it
// (the connection is shut down and logged; in a client handler the process ends when the request
// does not return), and a hang-up between requests is left to the session until a request
// starts.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "server/session/request_watch.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

constexpr int kGuardMs = 20000;

// Waits (bounded) until the watch has abandoned its request.
bool abandoned_within(const RequestWatch& watch, int guard_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
    while (!watch.Abandoned()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Waits (bounded) until every other thread of this process sleeps: a watcher that has seen the
// hang-up then waits for a request to abandon.
bool others_asleep(int guard_ms) {
    const std::string self = std::to_string(gettid());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
    for (;;) {
        bool asleep = true;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            if (task.path().filename() == self)
                continue;
            std::ifstream in(task.path() / "status");
            for (std::string line; std::getline(in, line);)
                if (line.rfind("State:", 0) == 0 && line.find("(sleeping)") == std::string::npos)
                    asleep = false;
        }
        if (asleep)
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
}

struct Pair {
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~Pair() {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
    void HangUp() {
        close(fd[1]);
        fd[1] = -1;
    }
    int fd[2] = {-1, -1};
};

TEST(RequestWatch, AHangUpDuringARequestAbandonsIt) {
    // When the request began before or after the hang-up, whether bytes came ahead of it, and
    // whether a request ran before (the watcher then already waits for the hang-up).
    for (const bool begin_first : {true, false}) {
        for (const bool bytes_ahead : {false, true}) {
            for (const bool ran_before : {false, true}) {
                Pair pair;
                TraceCapture trace("D0");
                RequestWatch watch(pair.fd[0], "10.1.2.3", "fred", RequestWatch::Ends::Connection);
                if (ran_before) {
                    watch.Begin();
                    watch.Done();
                }
                if (bytes_ahead) {
                    ASSERT_EQ(write(pair.fd[1], "next", 4), 4);
                }
                if (begin_first)
                    watch.Begin();
                pair.HangUp();
                if (!begin_first) {
                    // Between requests the session's own read is to see the end: nothing is abandoned.
                    char c[8];
                    EXPECT_EQ(read(pair.fd[0], c, sizeof c), bytes_ahead ? 4 : 0);
                    EXPECT_FALSE(watch.Abandoned());
                    if (ran_before) {
                        ASSERT_TRUE(others_asleep(kGuardMs));
                    }
                    watch.Begin();
                }
                EXPECT_TRUE(abandoned_within(watch, kGuardMs)) << begin_first << bytes_ahead << ran_before;
                watch.Done();
                // The connection is shut down: once the bytes sent ahead are read, the session's next
                // read ends.
                char c[8];
                if (bytes_ahead && begin_first) {
                    EXPECT_EQ(read(pair.fd[0], c, sizeof c), 4);
                }
                EXPECT_EQ(read(pair.fd[0], c, sizeof c), 0);
                EXPECT_TRUE(trace.has_line(
                    "D0: Client 10.1.2.3 (user fred) hung up during a request - abandoning it"))
                    << trace.text();
            }
        }
    }
}

TEST(RequestWatchDeathTest, AClientHandlerWhoseRequestDoesNotReturnEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Pair pair;
            RequestWatch watch(pair.fd[0], "10.1.2.3", "fred", RequestWatch::Ends::Process);
            watch.Begin();
            pair.HangUp();
            // The request never returns: only the watch can end the process.
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        ::testing::ExitedWithCode(RequestWatch::EXIT_CODE), "");
}

} // namespace
