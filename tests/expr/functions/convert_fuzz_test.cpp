// Bounded loop over the fuzz entry of CONVERT from a text, seeded for every target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/expr/convert_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

TEST(ConvertFuzz, Texts) {
    const std::vector<std::string> texts = {
        "42",
        " -7 ",
        "+8",
        "2147483647",
        "-2147483648",
        "2147483648",
        "99999999999",
        "4x",
        "",
        "   ",
        "1.5e3",
        "1e999",
        "1e-400",
        "nan",
        "0x1p3",
        "- 1",
        "2024-03-05",
        "2024-02-30",
        "10:11:12",
        "25:00",
        "20240305",
        "15-jan-2024",
        "2024-03-05 10:11:12",
        "2024-03-05T10:11:12",
        "3000-12-31 23:59:59",
        "1899-12-31",
    };
    // The target goes in front as one raw byte of value 0 to 4, not as a digit character, and the
    // text follows it. With 26 texts and 5 targets that makes 130 seeds.
    std::vector<std::string> seeds;
    for (char target = 0; target < 5; target++)
        for (const std::string& t : texts)
            seeds.push_back(std::string(1, target) + t);
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 8;
    // The returned count has to exceed the 130 seeds, so a loop that did no more than replay them
    // would fail here.
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_convert_text, seeds, options), seeds.size());
}

} // namespace
