// Bounded loops over the fuzz entries of the calendar toolkit, seeded with the test tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar_cases.h"
#include "date_format_cases.h"
#include "fuzz/expr/calendar_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

// Feeds the accepted and refused texts of the parser tables, and the formats of the formatting
// tables, to the fuzz entries as seeds. Each test adds a few seeds of its own and requires the
// loop's returned count to exceed the number of seeds.
TEST(CalendarFuzz, ParseDate) {
    // 4294967296 is 2^32, which would wrap to year 0 in 32 bits.
    std::vector<std::string> seeds = {"2024-01-15 12:30:00", "15-September-2024", "4294967296-1-1"};
    for (const vrex_test::DateCase& c : vrex_test::kAcceptedDates)
        seeds.emplace_back(c.text);
    for (const char* text : vrex_test::kRefusedDates)
        seeds.emplace_back(text);
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_parse_date, seeds), seeds.size());
}

TEST(CalendarFuzz, ParseTime) {
    std::vector<std::string> seeds;
    for (const vrex_test::TimeCase& c : vrex_test::kAcceptedTimes)
        seeds.emplace_back(c.text);
    for (const char* text : vrex_test::kRefusedTimes)
        seeds.emplace_back(text);
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_parse_time, seeds), seeds.size());
}

TEST(CalendarFuzz, FormatDate) {
    // The last seed uses widths at the edge of the work area: %1021d still fits, while %1022d
    // fails.
    std::vector<std::string> seeds = {
        "%Y-%m-%d %H:%M:%S", "%Y-W%W-%w", "%a %A %b %B %c %x %X %p %Z", "%j %e %I %y %U", "%1021d|%-1023B",
    };
    for (const vrex_test::TextCase& c : vrex_test::kJustified)
        seeds.emplace_back(c.format);
    for (const vrex_test::TextCase& c : vrex_test::kEscapes)
        seeds.emplace_back(c.format);
    vrex_test::FuzzLoopOptions options;
    // That makes 24 formattings per input, or 12,000 for the 500 random ones.
    options.random_inputs = 500; // each input is formatted at eight dates, three ways
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_format_date, seeds, options), seeds.size());
}

} // namespace
