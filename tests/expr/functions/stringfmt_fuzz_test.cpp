// Bounded loop over the STRINGFMT fuzz entry: random formats with typed values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/expr/stringfmt_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

// A header of n values: type byte, then eight payload bytes.
std::string header(const std::vector<std::pair<int, std::string>>& values) {
    // The value count is the first byte, so an empty list gives a header of a single zero byte.
    std::string h(1, static_cast<char>(values.size()));
    for (const auto& [type, payload] : values) {
        h.push_back(static_cast<char>(type));
        // Pads a short payload with zeros and cuts a long one, so a record is nine bytes: {3,
        // "\x10\x27"} becomes 3, 0x10, 0x27 and six zeros.
        h += (payload + std::string(8, '\0')).substr(0, 8);
    }
    return h;
}

TEST(StringFmtFuzz, RandomFormatsAndValues) {
    // The explicit length keeps the zero bytes; without it the string would end at the first one.
    const std::string one_int = header({{0, std::string("\x80\x00\x00\x80", 4)}});
    // "\xff" and "ab" are separate literals because a and b are hex digits and would join the
    // escape.
    const std::string three = header({{1, std::string("\xff\xff\xff\xff\xff\xff\xef\xff", 8)},
                                      {2, std::string("\xff"
                                                      "ab",
                                                      3)},
                                      {3, std::string("\x10\x27", 2)}});
    std::vector<std::string> seeds = {
        one_int + "%d|%5.3x|%#o|%c|%-8u",
        one_int + "%+.20d%%\\t\\x41\\101\\0z",
        three + "%f %e %g %s %d",
        three + "%.1000f",
        three + "%1023s%d",
        three + "%-#0+ 12.4G|%s|%.5s|%y|%*d",
        three + "%ls %hd %L %l123",
        header({}) + "plain %d % % text\\",
        header({{4, "\x05"}, {2, "\x01x"}}) + "%d:%s:%c",
    };
    // Strictly more than the seed count, so replaying the nine seeds alone is not enough.
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_stringfmt, seeds), seeds.size());
}

} // namespace
