// Bounded loops over the fuzz entries of the literal conversions and like_match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/expr/value_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

// The count returned must exceed the number of seeds, so a loop that merely replays the seeds once
// fails.
TEST(ValueFuzz, ConvertLiteralNumber) {
    // The seeds sit on the edges: the smallest 32-bit int, one past the largest, and an exponent
    // beyond the range of a double.
    std::vector<std::string> seeds = {"12",   " 7",    "-2147483648", "2147483648", "1,5",
                                      "1,5x", "1e400", "0x1p3",       "  +3.25e-2", "abc",
                                      "",     "nan",   "inf",         "-",          "1,2,3"};
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_convert_literal_number, seeds), seeds.size());
}

TEST(ValueFuzz, ConvertLiteralDatetime) {
    // Includes a day that does not exist, 30 February, and trailing text after a valid date.
    std::vector<std::string> seeds = {"2001-02-03", "2001-02-03 04:05:06", "04:05:06", "20010203",
                                      "2001-02-30", "2001-02-03 x",        "",         "15-JAN-2024",
                                      "1/2/2003",   "3.4.2005 12:00",      "235959",   "3000-12-31 23:59:59"};
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_convert_literal_datetime, seeds), seeds.size());
}

TEST(ValueFuzz, LikeMatch) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, which a plain literal would lose on conversion. The
    // first byte stands in its own literal because a hex escape takes in every hex digit after it,
    // such as the "abc" that follows.
    std::vector<std::string> seeds = {"\x00"s
                                      "abc\0a%"s,
                                      "\x43"s
                                      "a%b\0%!%"s,
                                      "\x00"s
                                      "mississippi\0%iss%ppi"s,
                                      "\x01"s
                                      "ab_\0ab\x01_"s,
                                      "\x00"s
                                      "\0%"s,
                                      "\x00"s
                                      "aaaa\0%a%a%b"s};
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_like_match, seeds), seeds.size());
}

} // namespace
