// panic through the host's handler, the plain abort path, out_of_memory and vrex_hdlr; each
// panic runs in a child process (death tests).
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <regex>

#include "common/gdebug.h"
#include "engine/vrex.h"
#include "support/trace_capture.h"

namespace {

// Ends the process itself, as the server's handler does.
void exiting_handler(const char* text, const char* path, int line) {
    // Death tests match what the child writes to stderr, so the arguments are printed there.
    std::fprintf(stderr, "handler saw <%s> <%s> <%d>\n", text, path, line);
    // Code 6 separates an end made by the handler from the SIGABRT of a panic that goes on.
    _exit(6);
}

// Returns, so the panic goes on.
void returning_handler(const char* text, const char*, int) {
    // Asks for the new-handler while the panic is running, which shows whether out_of_memory took
    // itself off before it panicked.
    std::fprintf(stderr, "handler first: %s new-handler %s\n", text,
                 std::get_new_handler() == nullptr ? "removed" : "still set");
}

TEST(PanicDeathTest, InstalledHandlerGetsTextFullPathAndLine) {
    // The handler is installed inside the child, so the parent's handler stays as it was.
    EXPECT_EXIT(
        {
            vrex_hdlr(exiting_handler);
            panic("col_cnt", "/x/y/a.b.src", 77);
        },
        testing::ExitedWithCode(6), "handler saw <col_cnt> </x/y/a.b.src> <77>");
}

TEST(PanicDeathTest, WithoutHandlerWritesShownNameAndAborts) {
    // The plain path shortens the file: "/x/y/a.b.src" loses its directories and its last
    // extension and shows as "a.b". The anchors also require that nothing else reaches stderr.
    EXPECT_EXIT(
        {
            vrex_hdlr(nullptr);
            panic("broken invariant", "/x/y/a.b.src", 77);
        },
        testing::KilledBySignal(SIGABRT), "^panic: broken invariant \\[a\\.b:77\\]\n$");
}

TEST(PanicDeathTest, ReturningHandlerRunsFirstThenPanicGoesOn) {
    // A name without directory or extension, "plain", is shown unchanged.
    EXPECT_EXIT(
        {
            vrex_hdlr(returning_handler);
            panic("oops", "plain", 5);
        },
        testing::KilledBySignal(SIGABRT), "handler first: oops.*\npanic: oops \\[plain:5\\]\n$");
}

TEST(PanicDeathTest, PanicTraceLineUnderKLevelZero) {
    EXPECT_EXIT(
        {
            FILE* out = std::tmpfile();
            gdebug_set_output_ex(out, 1);
            gdebug_set_flags_ex("*0", 0);
            vrex_hdlr(nullptr);
            std::signal(SIGABRT, [](int) {
                // Copy what the trace holds to stderr, so the parent can match it.
                FILE* f = gdebug_get_output();
                // Moves to the start and also makes the switch from writing to reading valid on
                // the same stream.
                std::rewind(f);
                char buf[256];
                size_t n = std::fread(buf, 1, sizeof buf, f);
                // fread adds no terminator, so the length n bounds the print.
                std::fprintf(stderr, "trace<%.*s>", static_cast<int>(n), buf);
                // Leaving from inside the signal handler keeps abort from ending the child by
                // signal, so the parent sees exit code 9.
                _exit(9);
            });
            panic("bad state", "q/qrspec.cpp", 12);
        },
        testing::ExitedWithCode(9), "trace<K0: panic: bad state \\[qrspec:12\\]\n>");
}

TEST(PanicDeathTest, OutOfMemoryRemovesItselfThenPanics) {
    // With the new-handler gone, an allocation that fails during the panic can't call
    // out_of_memory again.
    EXPECT_EXIT(
        {
            std::set_new_handler(out_of_memory);
            vrex_hdlr(returning_handler);
            out_of_memory();
        },
        testing::KilledBySignal(SIGABRT),
        "handler first: memory allocation failed new-handler removed\n"
        "panic: memory allocation failed \\[util:[0-9]+\\]\n$");
}

TEST(VrexHdlr, TracesTheCallbackAddress) {
    vrex_test::TraceCapture trace("K2");
    EXPECT_EQ(vrex_hdlr(exiting_handler), 0);
    // Taking the handler off returns the one that was installed, which proves that vrex_hdlr
    // stored it and leaves none behind for later tests.
    EXPECT_EQ(panic_set_handler(nullptr), exiting_handler);
    char expected[64];
    std::snprintf(expected, sizeof expected, "K2: vrex_hdlr(0x%08lx)\n",
                  reinterpret_cast<unsigned long>(exiting_handler));
    EXPECT_EQ(trace.text(), expected);
}

} // namespace
