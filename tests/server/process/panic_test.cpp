// The process's fatal-error handling, each case in a process of its own: the panic line, the exit
// code 6 or the abort that Panic=dump asks for, and the engine's panics and failed allocations
// ending through the handler a session installs.
#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "engine/vrex.h"
#include "server/config/config.h"
#include "server/config/config_fixture.h"
#include "server/process/panic.h"
#include "server/session/vrex_binding.h"

namespace {

void TraceToStderr() {
    gdebug_set_output_ex(stderr, 1);
    gdebug_set_flags_ex("D0", 0);
}

TEST(ServerPanic, PanicEndsWithCode6) {
    EXPECT_EXIT(
        {
            TraceToStderr();
            srv_panic("broken list", "/src/server/x/list.cpp", 12);
        },
        ::testing::ExitedWithCode(6), "D0: panic: broken list \\[list.cpp:12\\]");
}

TEST(ServerPanic, EngineFatalWritesItsLineThenPanics) {
    EXPECT_EXIT(
        {
            TraceToStderr();
            srv_engine_fatal("bad state", "/a/b/engine.cpp", 7);
        },
        ::testing::ExitedWithCode(6),
        "D0: panic: bad state \\[/a/b/engine.cpp:7\\]\nD0: panic: bad state \\[engine.cpp:7\\]");
}

// The session's handler catches the engine's panics and its failed allocations, also after
// vrex_init installed the engine's own allocation handler.
TEST(ServerPanic, EnginePanicsEndThroughTheSessionHandler) {
    EXPECT_EXIT(
        {
            TraceToStderr();
            vrex_init();
            vrex_hdlr(srv_engine_fatal);
            PANIC("engine invariant");
        },
        ::testing::ExitedWithCode(6), "panic: engine invariant");
    EXPECT_EXIT(
        {
            TraceToStderr();
            std::set_new_handler(srv_new_handler);
            vrex_init();
            vrex_hdlr(srv_engine_fatal);
            // What a failed allocation calls: the handler installed last (the engine's own).
            std::get_new_handler()();
        },
        ::testing::ExitedWithCode(6), "panic: memory allocation failed");
}

TEST(ServerPanic, NewHandlerEndsTheProcess) {
    EXPECT_EXIT(
        {
            TraceToStderr();
            srv_new_handler();
        },
        ::testing::ExitedWithCode(6), "D0: panic: memory allocation failed \\[panic.cpp:[0-9]+\\]");
}

class ServerPanicDump : public vrex_test::ConfigTree {};

TEST_F(ServerPanicDump, PanicDumpAborts) {
    Config cfg;
    ASSERT_EQ(cfg.Setup(main_file("[config]\nPanic = dump\n").c_str()), 0);
    Vrex::SetConfig(&cfg);
    EXPECT_DEATH(
        {
            TraceToStderr();
            srv_panic("dump me", "f.cpp", 1);
        },
        "panic: dump me");
    Vrex::SetConfig(nullptr);
}

// With a done hook the code is stored and the hook told; the calling thread ends.
TEST(ServerPanic, DoneHookGetsTheCode) {
    static int seen = -1;
    SetServerDoneHook([](int code) { seen = code; });
    std::thread worker([] { ExitServerThread(2); });
    worker.join();
    SetServerDoneHook(nullptr);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(ServerExitCode(), 2);
}

} // namespace
