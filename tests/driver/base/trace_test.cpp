// The driver's trace: flag texts, the banner, line, value and dump formats, API argument and
// return-code lines, and the level helpers.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "driver/base/trace.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;
using vrex_test::DriverTrace;

// Checks which trace lines are let through and how they look. A DriverTrace opens the trace with a
// flag text and captures the output; the tests then call the trace functions and read the result
// back as whole text, lines or bodies without the time stamp. A freshly opened trace starts with
// three banner lines (empty, START, empty), so a test's own output begins at index 3. The flag
// state is shared by the process, which is why traces are opened one after another.
struct FlagCase {
    const char* flags;
    std::vector<std::pair<char, int>> levels; // letters checked: (letter, level it has)
};

// The level a letter has: the highest level dbg_enabled accepts (0 to 9 checked).
int level_of(char letter) {
    // Stays -1 when even level 0 is refused, which tells a disabled letter from one at level 0.
    int level = -1;
    for (int l = 0; l <= 9; ++l)
        if (dbg_enabled(letter, l))
            level = l;
    return level;
}

// A letter without a digit directly after it gets level 1, so "A 2" gives A1. "*" sets the letters
// together and a later entry overrides an earlier one: "*2A0" leaves A at 0 and "X2X1" leaves X at
// 1. Levels are capped at 9, and a lower-case letter sets nothing.
TEST(DriverTraceFlags, Cases) {
    const FlagCase cases[] = {
        {"A2B", {{'A', 2}, {'B', 1}, {'C', 0}}},
        {"*3", {{'A', 3}, {'N', 3}, {'Z', 3}}},
        {"*2A0", {{'A', 0}, {'B', 2}, {'Z', 2}}},
        {"a2", {{'A', 0}, {'B', 0}}},
        {"A 2", {{'A', 1}}},
        {"A,N3", {{'A', 1}, {'N', 3}}},
        {"P12", {{'P', 9}}},
        {"X2X1", {{'X', 1}}},
    };
    for (const auto& c : cases) {
        DriverTrace trace(c.flags);
        for (const auto& [letter, level] : c.levels)
            EXPECT_EQ(level_of(letter), level) << c.flags << " letter " << letter;
    }
}

TEST(DriverTraceFlags, NothingIsEnabledWithoutAStream) {
    dbg_open("*3", nullptr);
    EXPECT_FALSE(dbg_enabled('A', 0));
    // Clears the "*3" flags so that they do not carry over into later tests.
    dbg_open("", nullptr);
}

TEST(DriverTraceFlags, LettersOutsideAToZAreNeverEnabled) {
    DriverTrace trace("*3");
    EXPECT_FALSE(dbg_enabled('a', 0));
    // '[' follows 'Z' and '@' precedes 'A' in ASCII, so these two catch a range check that is off
    // by one.
    EXPECT_FALSE(dbg_enabled('[', 0));
    EXPECT_FALSE(dbg_enabled('@', 0));
}

TEST(DriverTraceFlags, VerboseAndSecureLevels) {
    {
        // The inner scope closes this trace before the next one is opened with other flags.
        DriverTrace trace("A1N1");
        EXPECT_FALSE(dbg_verbose());
    }
    DriverTrace trace("A3N1P2");
    EXPECT_TRUE(dbg_verbose());
    // Lowers A from 3 to 1 but raises nothing: N stays at 1 and B at 0.
    dbg_secure_levels();
    EXPECT_FALSE(dbg_verbose());
    EXPECT_EQ(level_of('A'), 1);
    EXPECT_EQ(level_of('N'), 1);
    EXPECT_EQ(level_of('B'), 0);
}

TEST(DriverTraceFormat, BannerAndLine) {
    DriverTrace trace("A2");
    dbg_printf('A', 2, "hello %d", 7);
    // Must leave no line, as A is enabled up to 2. The B line below does appear, because a letter
    // at level 0 still passes level 0.
    dbg_printf('A', 3, "too detailed");
    dbg_printf('B', 0, "level 0 of a letter at 0");
    const auto lines = trace.lines();
    ASSERT_GE(lines.size(), 5u) << trace.text();
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(std::regex_match(
        lines[1],
        std::regex(
            R"(\*\* START: \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4} Vrex A\.04\.20 PID:\d+ Flags:\[A2\])")))
        << lines[1];
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\d\d:\d\d:\d\d \(\d+\.\d+\) A2: hello 7)")))
        << lines[3];
    EXPECT_TRUE(
        std::regex_match(lines[4], std::regex(R"(\d\d:\d\d:\d\d \(\d+\.\d+\) B0: level 0 of a letter at 0)")))
        << lines[4];
    EXPECT_EQ(lines.size(), 5u) << trace.text();
}

TEST(DriverTraceFormat, LeadingNewlineBecomesAnEmptyLine) {
    DriverTrace trace("A1");
    dbg_printf('A', 1, "\nafter");
    const auto lines = trace.lines();
    // Three banner lines, the empty line and the text. The newline is written ahead of the time
    // stamp, not between stamp and text.
    ASSERT_EQ(lines.size(), 5u) << trace.text();
    EXPECT_EQ(lines[3], "");
    EXPECT_TRUE(trace.has_body("A1: after")) << trace.text();
}

TEST(DriverTraceFormat, LongLinesAreCutAt1023Characters) {
    DriverTrace trace("A1");
    const std::string long_text(3000, 'x');
    dbg_printf('A', 1, "%s", long_text.c_str());
    const auto bodies = trace.bodies();
    ASSERT_FALSE(bodies.empty());
    // The limit covers the message alone; the "A1: " prefix comes on top of it.
    EXPECT_EQ(bodies.back(), "A1: " + std::string(1023, 'x'));
}

TEST(DriverTraceFormat, Values) {
    DriverTrace trace("P2");
    dbg_value('P', 2, "name", "short");
    dbg_value('P', 2, "none", nullptr);
    // 81 characters are one too many: 80 are kept and "..." marks the cut. The 80 characters of
    // "edge" fit whole and get no mark.
    dbg_value('P', 2, "long", std::string(81, 'y').c_str());
    dbg_value('P', 2, "edge", std::string(80, 'z').c_str());
    EXPECT_TRUE(trace.has_body("P2:  name=\"short\"")) << trace.text();
    EXPECT_TRUE(trace.has_body("P2:  none=<null>")) << trace.text();
    EXPECT_TRUE(trace.has_body("P2:  long=\"" + std::string(80, 'y') + "...\"")) << trace.text();
    EXPECT_TRUE(trace.has_body("P2:  edge=\"" + std::string(80, 'z') + "\"")) << trace.text();
}

TEST(DriverTraceFormat, StringArguments) {
    DriverTrace trace("A2");
    TraceStringArg("Dsn", nullptr, SQL_NTS);
    // The null-data length wins over the pointer, so "x" is not shown. A count limits the text:
    // "secret" with 3 prints as "sec".
    TraceStringArg("Uid", "x", SQL_NULL_DATA);
    TraceStringArg("Pwd", "secret", 3);
    TraceStringArg("Nts", "abc", SQL_NTS);
    TraceStringArg("Long", std::string(90, 'q').c_str(), SQL_NTS);
    for (const std::string body :
         {"A2:  Dsn=<null>", "A2:  Uid=<null data>", "A2:  Pwd=[sec]", "A2:  Nts=[abc]"})
        EXPECT_TRUE(trace.has_body(body)) << body << "\n" << trace.text();
    EXPECT_TRUE(trace.has_body("A2:  Long=[" + std::string(80, 'q') + "...]")) << trace.text();
}

TEST(DriverTraceFormat, ReturnCodes) {
    DriverTrace trace("A2");
    const struct {
        SQLRETURN code;
        const char* name;
    } cases[] = {{0, "SQL_SUCCESS"},         {1, "SQL_SUCCESS_WITH_INFO"},
                 {2, "SQL_STILL_EXECUTING"}, {99, "SQL_NEED_DATA"},
                 {100, "SQL_NO_DATA_FOUND"}, {-1, "SQL_ERROR"},
                 {-2, "-2 (unknown)"},       {7, "7 (unknown)"}};
    for (const auto& c : cases) {
        // The code comes back unchanged, so a caller can trace and return it in one expression.
        // Codes without a name, here -2 and 7, are printed as numbers.
        EXPECT_EQ(TraceReturnCode(c.code), c.code);
        EXPECT_TRUE(trace.has_body(std::string("A2: Return code: ") + c.name)) << c.name << "\n"
                                                                               << trace.text();
    }
    // Each return-code line carries a newline of its own: an empty line follows it.
    const auto lines = trace.lines();
    EXPECT_EQ(lines.back(), "");
}

TEST(DriverTraceFormat, DumpOfTwentyBytes) {
    DriverTrace trace("P2");
    const unsigned char data[20] = {'H', 'e', 'l', 'l', 'o', 0,   1,   0x7f, 0x20, 0x7e,
                                    'a', 'b', 'c', 'd', 'e', 'f', 'x', 'y',  0xff, 'z'};
    dbg_dump("frame", data, sizeof data);
    const auto lines = trace.lines();
    // Three banner lines, the title, the byte count and two rows of up to 16 bytes.
    ASSERT_EQ(lines.size(), 7u) << trace.text();
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\d\d:\d\d:\d\d \(\d+\.\d+\) frame)"))) << lines[3];
    EXPECT_EQ(lines[4], "buffer contains 20 bytes of data");
    // The offset is in hex, so the second row starts at 010, which is 16. Bytes 00, 01 and 7f
    // appear as dots in the text column, while 20 and 7e print as themselves.
    EXPECT_EQ(lines[5], "000: 48 65 6c 6c 6f 00 01 7f 20 7e 61 62 63 64 65 66 |Hello... ~abcdef|");
    EXPECT_EQ(lines[6],
              "010: 78 79 ff 7a" + std::string(12 * 3, ' ') + " |xy.z" + std::string(12, ' ') + "|");
}

} // namespace
