// Trace levels, lines, header and dumps of the report engine's trace, and panic.

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "report/rpt_trace.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace {

using rpt_test::RptTrace;

// The process id is padded to five columns, so pid 42 gives "(   42) "; expected texts must be
// built with the same padding to match a trace line exactly.
std::string pid_tag() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "(%5d) ", static_cast<int>(getpid()));
    return buf;
}

struct FlagCase {
    const char* flags;
    int letter;
    int level; // highest enabled level (0 for a letter not named: level 0 lines always pass)
};

TEST(RptDebug, FlagStringsSetLevels) {
    // A letter without a number gets level 1, and numbers may have several digits. Entries apply
    // from left to right, so in "Q2*1" the later star lowers Q from 2 to 1. A lower-case letter
    // does not set its upper-case one.
    const FlagCase cases[] = {
        {"O3Y", 'O', 3}, {"O3Y", 'Y', 1}, {"O3Y", 'Q', 0},  {"*2", 'A', 2},   {"*2", 'Z', 2},
        {"o3", 'O', 0},  {"*0", 'Q', 0},  {"Q12", 'Q', 12}, {"Q2*1", 'Q', 1},
    };
    for (const FlagCase& c : cases) {
        rpt::debug_set_flags(c.flags);
        // Running to 13 checks one level past the largest case, so Q12 is tested on both sides of
        // its limit.
        for (int level = 0; level <= 13; ++level)
            EXPECT_EQ(rpt::debug_enabled(c.letter, level), level <= c.level) << c.flags << " " << level;
    }
    // Even with every letter at 9, characters outside A to Z stay disabled, level 0 included; '['
    // is the ASCII character right after 'Z'.
    rpt::debug_set_flags("*9");
    EXPECT_FALSE(rpt::debug_enabled('a', 0));
    EXPECT_FALSE(rpt::debug_enabled('[', 0));
    // The levels are global and would otherwise carry over into the next test.
    rpt::debug_set_flags("");
}

TEST(RptDebug, LineFormatAndLeadingNewline) {
    RptTrace trace("Y2");
    rpt::debug_print('Y', 2, "token %d", 7);
    rpt::debug_print('Y', 3, "too deep");
    rpt::debug_print('O', 1, "other letter");
    rpt::debug_print('Y', 1, "\nafter blank");
    std::string pid = pid_tag();
    std::string text = trace.text();
    // The newline that starts a message is written before the pid tag, giving an empty line first
    // and the tag still directly in front of the text.
    std::string expected = pid + "Y2: token 7\n\n" + pid + "Y1: after blank\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_EQ(text.find("too deep"), std::string::npos);
    EXPECT_EQ(text.find("other letter"), std::string::npos);
}

TEST(RptDebug, HeaderInLogFileOnly) {
    RptTrace trace("O1");
    std::string text = trace.text();
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with check.
    EXPECT_EQ(text.rfind("\n** ", 0), 0u) << text;
    EXPECT_NE(text.find("   Flags = [O1]\n\n"), std::string::npos) << text;
    rpt::debug_set_flags("");
    EXPECT_EQ(trace.text(), text); // an empty flag string writes no header
}

TEST(RptDebug, ShortDump) {
    RptTrace trace("");
    // The literal is split because a hex escape takes every hex digit that follows, and "C" would
    // become part of \x01.
    std::string data = "AB\x01"
                       "C";
    rpt::debug_dump("buf", data.data(), 4);
    // A short row is padded to 64 columns, here 4 characters and 60 spaces, and the unprintable
    // byte shows as a dot.
    std::string expected = pid_tag() + "buf: 4 bytes\n000: |AB.C" + std::string(60, ' ') + "|\n";
    EXPECT_EQ(trace.text(), expected);
}

TEST(RptDebug, LongDumpSkipsTheMiddle) {
    RptTrace trace("");
    std::string data(4000, 'x');
    rpt::debug_dump("big", data.data(), 4000);
    std::string text = trace.text();
    std::string row = std::string(64, 'x') + "|\n";
    std::string expected = pid_tag() + "big: 4000 bytes\n";
    for (int off : {0x000, 0x040, 0x080, 0x0c0}) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "%03x: |", off);
        expected += tag + row;
    }
    expected += "... skipped ...\n";
    // The tail is the last 256 bytes, counted back from the end: 4000 - 256 = 3744 = 0xea0, so
    // these offsets need not be multiples of 64.
    for (int off : {0xea0, 0xee0, 0xf20, 0xf60}) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "%03x: |", off);
        expected += tag + row;
    }
    EXPECT_EQ(text, expected);
}

TEST(RptDebug, NoStreamNoOutput) {
    rpt::debug_init("*3", nullptr);
    rpt::debug_print('Y', 1, "nowhere");
    rpt::debug_dump("nowhere", "x", 1);
    EXPECT_TRUE(rpt::debug_enabled('Y', 3));
    rpt::debug_set_flags("");
}

TEST(RptDebugDeathTest, PanicNamesFileWithoutExtension) {
    EXPECT_DEATH(rpt::panic("fp != NULL", "/a/b/scansrc.x.cpp", 42), "panic: fp != NULL \\[scansrc.x:42\\]");
}

} // namespace
