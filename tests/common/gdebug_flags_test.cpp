// Flag strings and the level test of the trace facility.

#include <gtest/gtest.h>

#include <cstring>

#include "common/gdebug.h"
#include "support/trace_capture.h"

namespace {

struct FlagCase {
    const char* flags;
    int letter;
    int level;
    bool enabled;
};

// Each row: after gdebug_set_flags(flags), is (letter, level) enabled?
const FlagCase kFlagCases[] = {
    // "*0": errors and warnings of every letter, nothing more.
    {"*0", 'A', 0, true},
    {"*0", 'Z', 9, true},
    {"*0", 'A', 1, false},
    {"*0", 'M', 2, false},
    // X12 is X up to 12, not X 1 followed by a stray 2.
    {"X12", 'X', 12, true},
    {"X12", 'X', 13, false},
    {"X12", 'A', 1, false},
    {"X12", 'A', 0, true},
    // *2X0: all to 2, then X back to 0.
    {"*2X0", 'A', 2, true},
    {"*2X0", 'A', 3, false},
    {"*2X0", 'X', 1, false},
    {"*2X0", 'X', 0, true},
    {"*2X0", 'X', 9, true},
    {"X3P2", 'X', 3, true},
    {"X3P2", 'X', 4, false},
    {"X3P2", 'P', 2, true},
    {"X3P2", 'P', 3, false},
    {"X3P2", 'Q', 1, false},
    // A letter without a number means level 1.
    {"AB", 'A', 1, true},
    {"AB", 'B', 1, true},
    {"AB", 'B', 2, false},
    {"AB", 'C', 1, false},
    // Lower case is skipped, its digits with it.
    {"x3", 'X', 1, false},
    {"x3", 'X', 0, true},
    // Blanks and commas are skipped, and so is a number that follows them.
    {" X2, P1", 'X', 2, true},
    {" X2, P1", 'P', 1, true},
    {",5X2", 'X', 2, true},
    {",5X2", 'A', 5, false},
    // Empty string: every letter at 0.
    {"", 'A', 0, true},
    {"", 'A', 9, true},
    {"", 'A', 1, false},
    // Levels are 8 signed bits: 128 and above wrap negative and silence the letter, errors too.
    {"X127", 'X', 127, true},
    {"X128", 'X', 0, false},
    {"X128", 'X', 9, false},
    {"X255", 'X', 0, false},
    {"*200", 'A', 0, false},
    {"X256", 'X', 0, true},
    {"X256", 'X', 1, false},
    // A later letter wins over an earlier '*'.
    {"*3X128", 'X', 0, false},
    {"*3X128", 'Y', 3, true},
    // Letters outside A-Z are never enabled.
    {"*9", 'a', 0, false},
    {"*9", '@', 0, false},
    {"*9", '[', 0, false},
    {"*9", 0, 0, false},
};

TEST(GdebugFlags, TableOfCases) {
    vrex_test::TraceCapture capture("");
    for (const auto& c : kFlagCases) {
        gdebug_set_flags_ex(c.flags, 0);
        EXPECT_EQ(gdebug_enabled(c.letter, c.level) != 0, c.enabled)
            << "flags \"" << c.flags << "\" letter " << static_cast<char>(c.letter) << " level " << c.level;
    }
}

// What a configuration may take: only what the parse reads as written.
TEST(GdebugFlags, ValidSaysWhetherTheParseReadsEveryCharacter) {
    const struct {
        const char* flags;
        bool valid;
    } cases[] = {
        {"", true},      {"*0", true},     {"D1", true},   {"X3P2", true}, {"*2X0", true},   {"D1, S2", true},
        {"X255", true},  {"Q9x", false},   {"d1", false},  {"ZZZ", false}, {"X0*2", false},  {"*1*2", false},
        {"X256", false}, {"X0001", false}, {"D-1", false}, {"1D", false},  {"D1;S2", false}, {"D 1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gdebug_flags_valid(c.flags), c.valid) << c.flags;
    EXPECT_TRUE(gdebug_flags_valid(nullptr));
}

TEST(GdebugFlags, EachCallStartsFromZero) {
    vrex_test::TraceCapture capture("");
    gdebug_set_flags_ex("X3", 0);
    gdebug_set_flags_ex("P2", 0);
    EXPECT_FALSE(gdebug_enabled('X', 1));
    EXPECT_TRUE(gdebug_enabled('P', 2));
}

TEST(GdebugFlags, StarZeroWritesErrorsAndWarningsOnly) {
    vrex_test::TraceCapture capture("*0");
    gdebug_printf('K', 0, "error");
    gdebug_printf('K', 9, "warning");
    gdebug_printf('K', 1, "event");
    gdebug_printf('K', 2, "operation");
    EXPECT_EQ(capture.text(), "K0: error\nK0: warning\n");
}

TEST(GdebugFlags, SilencedLetterDropsErrors) {
    vrex_test::TraceCapture capture("X200");
    gdebug_printf('X', 0, "error");
    gdebug_printf('P', 0, "other letter");
    gdebug_syserr('X', 0, 2, "open");
    EXPECT_EQ(capture.text(), "P0: other letter\n");
}

TEST(GdebugFlags, BannerIntoLogFileOnly) {
    vrex_test::TraceCapture capture("", vrex_test::TraceCapture::Stamps::On);
    gdebug_set_timefmt("STAMP");
    gdebug_set_flags("X2");
    EXPECT_EQ(capture.text(), "\n** STAMP   Flags = [X2]\n\n");

    vrex_test::TraceCapture quiet("", vrex_test::TraceCapture::Stamps::On);
    gdebug_set_flags("");         // empty string: no banner
    gdebug_set_flags_ex("X2", 0); // banner not asked for
    EXPECT_EQ(quiet.text(), "");
    gdebug_set_timefmt("S");
    gdebug_set_output_flags("P1", quiet.stream()); // same stream: kept open, banner written
    EXPECT_EQ(quiet.text(), "\n** S   Flags = [P1]\n\n");
    EXPECT_TRUE(gdebug_enabled('P', 1));
}

TEST(GdebugFlags, NoBannerOnConsole) {
    vrex_test::TraceCapture capture("");
    // Standard error counts as console: the banner is not written there, and nothing else is
    // written into the capture either.
    gdebug_set_output_ex(stderr, 1);
    gdebug_set_flags("X2");
    gdebug_set_output_ex(capture.stream(), 1);
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(gdebug_enabled('X', 2));
}

} // namespace

namespace {

// Flag strings come from environment variables and configuration files: any bytes at all.
TEST(GdebugFlags, FuzzedFlagStrings) {
    vrex_test::TraceCapture capture("");
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char alphabet[] = "AXPZaz09*, 123456789\t-+\xff\x80";
    for (int round = 0; round < 5000; ++round) {
        char flags[40];
        int len = static_cast<int>(next() % (sizeof flags - 1));
        for (int i = 0; i < len; ++i)
            flags[i] = (next() % 4 == 0) ? static_cast<char>(next() % 255 + 1)
                                         : alphabet[next() % (sizeof alphabet - 1)];
        flags[len] = '\0';
        gdebug_set_flags_ex(flags, 0);
        if (std::strchr(flags, '*') != nullptr)
            continue;
        // A letter that the string does not name keeps level 0.
        for (int letter = 'A'; letter <= 'Z'; ++letter) {
            if (std::strchr(flags, letter) != nullptr)
                continue;
            ASSERT_TRUE(gdebug_enabled(letter, 0)) << flags;
            ASSERT_FALSE(gdebug_enabled(letter, 1)) << flags;
        }
    }
}

} // namespace
