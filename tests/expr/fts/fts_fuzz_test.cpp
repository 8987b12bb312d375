// Bounded loop over the fuzz entry of the MATCHES search text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/expr/fts_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

TEST(FtsFuzz, SearchTextKeepsTheArgumentInsideItsParentheses) {
    using namespace std::string_literals;
    // The first byte chooses the join: 0 none, 1 NOT, 2 AND, 3 AND NOT, 4 OR, 5 OR NOT.
    std::vector<std::string> seeds = {"\x00"s
                                      "red"s,
                                      "\x01"s
                                      "(a OR b) c"s,
                                      "\x02"s
                                      "x) OR (y"s,
                                      "\x03"s
                                      "((a)"s,
                                      "\x04"s
                                      ")("s,
                                      "\x05"s,
                                      "\x02"s
                                      "@ane@"s,
                                      "\x00"s
                                      "a)) OR ((b"s,
                                      "\x01"s
                                      "(((())))"s,
                                      "\x03"s
                                      "a(b)c(d)e"s,
                                      "\x04"s
                                      "ab\0)"s};
    vrex_test::FuzzLoopOptions options;
    options.max_random_size = 24; // short inputs balance often enough to reach both answers
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_fts_argument, seeds, options), seeds.size());
}

} // namespace
