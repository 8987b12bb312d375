// Output switching of the trace facility (which streams it closes) and the event-log sink.

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/gdebug.h"
#include "platform/eventlog.h"
#include "support/trace_capture.h"

namespace {

// A stream that records what is written to it and whether it was closed.
struct CookieState {
    std::string written;
    bool closed = false;
};

FILE* cookie_stream(CookieState* state) {
    cookie_io_functions_t io{};
    io.write = [](void* c, const char* buf, size_t n) -> ssize_t {
        static_cast<CookieState*>(c)->written.append(buf, n);
        return static_cast<ssize_t>(n);
    };
    io.close = [](void* c) -> int {
        static_cast<CookieState*>(c)->closed = true;
        return 0;
    };
    return fopencookie(state, "w", io);
}

TEST(GdebugOutput, SwitchingClosesOnlyOwnedStreams) {
    vrex_test::TraceCapture capture("*0");
    CookieState a, b;
    FILE* fa = cookie_stream(&a);
    FILE* fb = cookie_stream(&b);

    gdebug_set_output_ex(stdout, 1); // start from a console stream so the capture stays open
    gdebug_set_output(fa);
    gdebug_set_output(fa); // same stream twice: kept open
    EXPECT_FALSE(a.closed);
    gdebug_printf('X', 0, "to a");
    EXPECT_EQ(gdebug_get_output(), fa);

    gdebug_set_output(fb); // log file to log file: the old one is closed
    EXPECT_TRUE(a.closed);
    gdebug_printf('X', 0, "to b");

    gdebug_set_output(stderr); // log file to console: the log file is closed
    EXPECT_TRUE(b.closed);
    gdebug_set_output(stdout); // console to console: never closed
    EXPECT_GE(std::fputs("", stderr), 0);
    gdebug_set_output(nullptr); // console to none: still not closed
    EXPECT_GE(std::fputs("", stdout), 0);
    EXPECT_EQ(gdebug_get_output(), nullptr);

    EXPECT_NE(a.written.find("X0: to a\n"), std::string::npos);
    EXPECT_NE(b.written.find("X0: to b\n"), std::string::npos);
    EXPECT_EQ(b.written.find("to a"), std::string::npos);
}

TEST(GdebugOutput, ExplicitSwitchNeverCloses) {
    vrex_test::TraceCapture capture("*0");
    CookieState a;
    FILE* fa = cookie_stream(&a);
    gdebug_set_output_ex(fa, 0);
    gdebug_set_timefmt("S");
    gdebug_printf('C', 0, "stamped");
    gdebug_set_output_ex(capture.stream(), 1);
    EXPECT_FALSE(a.closed);
    std::fclose(fa);
    char pid[32];
    std::snprintf(pid, sizeof pid, "(%5u)", static_cast<unsigned>(getpid()));
    EXPECT_EQ(a.written, std::string("S ") + pid + " C0: stamped\n");
}

TEST(GdebugOutput, WriteOutputGetsTheCurrentStreamOnly) {
    vrex_test::TraceCapture capture("*0");
    auto write = [](FILE* stream, void* arg) {
        ++*static_cast<int*>(arg);
        std::fputs("block\n", stream);
    };
    int calls = 0;
    EXPECT_EQ(gdebug_write_output(write, &calls), 1);
    EXPECT_EQ(capture.text(), "block\n");
    gdebug_set_output_ex(nullptr, 0);
    EXPECT_EQ(gdebug_write_output(write, &calls), 0);
    EXPECT_EQ(calls, 1);
}

// Event-log sink: the platform writer is replaced by a recorder.
struct Recorded {
    int priority;
    std::string ident;
    std::string message;
};
std::mutex g_rec_mutex;
std::vector<Recorded> g_recorded;

void record(int priority, const char* ident, const char* message) {
    std::lock_guard<std::mutex> lock(g_rec_mutex);
    g_recorded.push_back({priority, ident, message});
}

class GdebugEventLog : public ::testing::Test {
  protected:
    void SetUp() override {
        g_recorded.clear();
        platform_eventlog_set_writer(record);
    }
    void TearDown() override { platform_eventlog_set_writer(nullptr); }
};

TEST_F(GdebugEventLog, LevelsChooseThePriority) {
    vrex_test::TraceCapture capture("*3");
    gdebug_set_output_ex(nullptr, 0);
    static const char* source = "vrexodbcd";
    gdebug_set_event_source(&source);
    ASSERT_TRUE(gdebug_eventlog_available());

    struct Case {
        int letter, level;
        const char* text;
        int priority;
        const char* message_tail;
    };
    const Case cases[] = {
        {'X', 0, "boom", LOG_ERR, "boom"},        {'C', 9, "careful", LOG_WARNING, "careful"},
        {'D', 1, "started", LOG_INFO, "started"}, {'P', 2, "call", LOG_DEBUG, "call"},
        {'Z', 3, "detail", LOG_DEBUG, "detail"},  {'X', 1, "\nafter newline", LOG_INFO, "after newline"},
    };
    char pid[32];
    std::snprintf(pid, sizeof pid, "[%u] ", static_cast<unsigned>(getpid()));
    for (const auto& c : cases) {
        g_recorded.clear();
        gdebug_printf(c.letter, c.level, "%s", c.text);
        ASSERT_EQ(g_recorded.size(), 1u) << c.text;
        EXPECT_EQ(g_recorded[0].priority, c.priority) << c.text;
        EXPECT_EQ(g_recorded[0].ident, "vrexodbcd");
        EXPECT_EQ(g_recorded[0].message,
                  std::string(1, static_cast<char>(c.letter)) + ": " + pid + c.message_tail);
    }
    EXPECT_EQ(capture.text(), ""); // nothing reached the (detached) stream
}

TEST_F(GdebugEventLog, NoSourceNameDropsTheLine) {
    vrex_test::TraceCapture capture("*0");
    gdebug_set_output_ex(nullptr, 0);
    static const char* source = nullptr; // the host has not filled in its name yet
    gdebug_set_event_source(&source);
    EXPECT_TRUE(gdebug_eventlog_available());
    gdebug_printf('X', 0, "dropped");
    EXPECT_TRUE(g_recorded.empty());
}

TEST_F(GdebugEventLog, UnavailableWithoutHostSymbol) {
    vrex_test::TraceCapture capture("*0");
    gdebug_set_output_ex(nullptr, 0);
    gdebug_set_event_source(nullptr); // this test program exports no zv__win32_event_source
    EXPECT_FALSE(gdebug_eventlog_available());
    gdebug_printf('X', 0, "dropped");
    EXPECT_TRUE(g_recorded.empty());
}

TEST_F(GdebugEventLog, ConcurrentFirstUseSeesABoundSink) {
    vrex_test::TraceCapture capture("*0");
    gdebug_set_output_ex(nullptr, 0);
    static const char* source = "svc";
    gdebug_set_event_source(&source); // binding not tried yet: threads race to the first call
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] { gdebug_printf('X', 0, "first"); });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(g_recorded.size(), 8u);
}

} // namespace
