// Line formats of the trace facility: file, console (no time stamp), leading newlines, system
// error texts, long texts, and several threads writing at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/gdebug.h"
#include "support/trace_capture.h"

namespace {

// The process id as the trace lines show it, padded with blanks to five columns: 42 gives "(
// 42)".
std::string pid5() {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%5u)", static_cast<unsigned>(getpid()));
    return buf;
}

struct LineCase {
    int letter;
    int level;
    const char* text;
    const char* expected; // without time stamp
};

const LineCase kLineCases[] = {
    {'X', 0, "error", "X0: error\n"},     {'X', 9, "warning", "X0: warning\n"}, // level 9 shows as 0
    {'P', 2, "call", "P2: call\n"},       {'Z', 3, "detail", "Z3: detail\n"},
    {'X', 1, "\n-----", "\nX1: -----\n"}, // leading newline: an empty line first
    {'X', 1, "\n", "\nX1: \n"},           {'X', 1, "", "X1: \n"},
    {'X', 1, "a\nb", "X1: a\nb\n"}, // only a leading newline is special
};

TEST(GdebugLines, ConsoleFormWithoutTimeStamp) {
    for (const auto& c : kLineCases) {
        // "*3" lets every row of the table through: levels 1 to 3 by number, and level 9 as a
        // warning.
        vrex_test::TraceCapture capture("*3");
        // The text goes in as an argument, so a leading newline has to be found in the formatted
        // text, not in the format string.
        gdebug_printf(c.letter, c.level, "%s", c.text);
        EXPECT_EQ(capture.text(), c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(GdebugLines, FileFormWithTimeStamp) {
    for (const auto& c : kLineCases) {
        vrex_test::TraceCapture capture("*3", vrex_test::TraceCapture::Stamps::On);
        gdebug_set_timefmt("STAMP");
        gdebug_printf(c.letter, c.level, "%s", c.text);
        std::string expected = c.expected;
        // The stamp goes after a leading newline, not before it: "\nX1: -----\n" becomes an empty
        // line and then "STAMP (pid) X1: -----". No expected text is empty, so reading its first
        // character is fine.
        std::size_t at = expected[0] == '\n' ? 1 : 0;
        expected.insert(at, "STAMP " + pid5() + " ");
        EXPECT_EQ(capture.text(), expected) << "text \"" << c.text << "\"";
    }
}

TEST(GdebugLines, DefaultTimeStampFormat) {
    vrex_test::TraceCapture capture("*0", vrex_test::TraceCapture::Stamps::On);
    gdebug_printf('D', 0, "started %d", 7);
    // The raw string runs on to the next line, so the pattern ends in a real newline. The match
    // must cover the whole text, which therefore is exactly one line.
    std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \( *\d+\) D0: started 7
)");
    EXPECT_TRUE(std::regex_match(capture.text(), form)) << capture.text();
}

TEST(GdebugLines, TimeStampCutTo64Characters) {
    vrex_test::TraceCapture capture("*0", vrex_test::TraceCapture::Stamps::On);
    // Cut whatever the length of the result, also far beyond any working area.
    for (std::size_t len : {100, 5000}) {
        capture.text();
        std::string fmt(len, 'T');
        gdebug_set_timefmt(fmt.c_str());
        gdebug_printf('D', 0, "x");
        // The capture keeps the lines of earlier rounds, so only the last one belongs to this
        // length.
        EXPECT_EQ(capture.lines().back(), std::string(64, 'T') + " " + pid5() + " D0: x") << len;
    }
    gdebug_set_timefmt(nullptr); // default again
    gdebug_printf('D', 0, "y");
    // Two lines from the loop and one with the default stamp. Only the default date puts a hyphen
    // into that third line.
    EXPECT_EQ(capture.lines().size(), 3u);
    EXPECT_NE(capture.lines()[2].find("-"), std::string::npos);
}

TEST(GdebugLines, LongTextCutTo1023Bytes) {
    vrex_test::TraceCapture capture("*0");
    std::string text(3000, 'q');
    gdebug_printf('A', 0, "%s", text.c_str());
    // The limit counts the text alone: with "A0: " and the newline the whole line has 1028 bytes.
    EXPECT_EQ(capture.text(), "A0: " + std::string(1023, 'q') + "\n");
}

TEST(GdebugLines, EmitHasNoLevelTest) {
    // With empty flags every letter is at level 0, so level 5 is off for gdebug_printf and only
    // gdebug_emit gets through.
    vrex_test::TraceCapture capture("");
    gdebug_emit('Q', 5, "always");
    gdebug_printf('Q', 5, "never");
    EXPECT_EQ(capture.text(), "Q5: always\n");
}

TEST(GdebugLines, SystemErrorTexts) {
    vrex_test::TraceCapture capture("*0");
    // The error number is passed in rather than read from errno. A number the system does not know
    // gets a fixed text instead of the C library's own wording.
    gdebug_syserr('X', 0, ENOENT, "open");
    gdebug_syserr('X', 1, ENOENT, "not enabled");
    EXPECT_EQ(capture.text(), "X0: open: [2] No such file or directory\n");
    EXPECT_STREQ(gdebug_syserr_text(ECONNREFUSED), "Connection refused");
    EXPECT_STREQ(gdebug_syserr_text(999999), "No system message");
}

TEST(GdebugLines, ThreadsNeverMixTheirLines) {
    vrex_test::TraceCapture capture("*2");
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the thread is already running.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                gdebug_printf('T', 2, "thread %d line %d %s", t, i, "padding-padding-padding");
        });
    }
    for (auto& th : threads)
        th.join();
    std::vector<std::string> lines = capture.lines();
    // 8 threads with 300 lines each make 2400; a lost or split line would change the count.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    // One digit is matched for the thread number, so kThreads can't go above 10 without a change
    // here.
    std::regex form(R"(T2: thread (\d) line (\d+) padding-padding-padding)");
    for (const auto& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, form)) << l;
        int t = std::stoi(m[1]);
        // Lines of different threads may alternate freely, but each thread's own numbers must run
        // 0, 1, 2 and so on without a gap.
        EXPECT_EQ(std::stoi(m[2]), next[t]++) << "lines of one thread keep their order";
    }
}

} // namespace
