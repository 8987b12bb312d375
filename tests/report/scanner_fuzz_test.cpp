// Bounded fuzz loop of the report scanner: mutated statements, token soups, random bytes, long
// lines and deep nesting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/report/scanner_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

TEST(RptScannerFuzz, StatementsAndBytes) {
    // The first byte of each seed is the syntax flags.
    std::vector<std::string> seeds = {
        "\x7fSELECT name 'T', a[2] FROM t WHERE x LIKE 'A*' ORDER BY name;",
        "\x7fREPORT SELECT a, b FROM t CALCULATE SUM(b) BREAK ON (a);",
        "\x7fSELECT @POS(@TRIM(a), 'x'), @31.12.99, @8:30 FROM t {c};",
        "\x20SELECT '$1' \"$2\" $3, $2, $5 _x |q| 1.5E3 1E+ ?;",
        "\x7f" + std::string(300, '(') + std::string(300, ')') + ";",
        "\x7f" + std::string(1100, 'x') + ";", // a word far too long
        [] {
            std::string line = "\x7fSELECT a";
            for (int i = 0; i < 100; ++i)
                line += ", b 'T'";
            return line + " FROM t ORDER BY b;";
        }(),
        "\x7fSELECT " + std::string(200, '@') + "POS(;",
    };
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 60;
    options.random_inputs = 600;
    options.max_random_size = 80;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_report_scanner, seeds, options), seeds.size());
}

} // namespace
