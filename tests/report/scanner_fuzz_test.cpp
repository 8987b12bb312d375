// Bounded fuzz loops of the report scanner and parser: mutated statements, token soups, random bytes, long
// lines and deep nesting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/report/scanner_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

// Drives the scanner and the parser with hand-written seeds, mutations of them and random bytes.
// Each test builds its seeds, sets the loop's limits and hands both to the shared fuzz loop
// together with the entry function to call. The tests compare no scan or parse result themselves;
// they check only the number the loop returns.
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
            // Built in a lambda because the initializer list can't hold a loop. It gives 101
            // select columns, 100 of them with the same name and title, and then orders by that
            // repeated name.
            std::string line = "\x7fSELECT a";
            for (int i = 0; i < 100; ++i)
                line += ", b 'T'";
            return line + " FROM t ORDER BY b;";
        }(),
        "\x7fSELECT " + std::string(200, '@') + "POS(;",
    };
    vrex_test::FuzzLoopOptions options;
    // With 8 seeds this asks for 480 mutated inputs, next to the 600 random ones of at most 80
    // bytes.
    options.mutations_per_seed = 60;
    options.random_inputs = 600;
    options.max_random_size = 80;
    // The returned number has to exceed the seed count, so a loop that stops at the seeds fails
    // the test.
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_report_scanner, seeds, options), seeds.size());
}

// Where a statement begins with a letter from A to F, the flags byte stands in a literal of its
// own: a hex escape takes every hex digit that follows, so "\x7fFIELD" would swallow the F.
TEST(RptParserFuzz, StatementsAndBytes) {
    // The first byte of each seed is the syntax flags; with 0x80 every fourth routine fails.
    std::vector<std::string> seeds = {
        "\x7fSET ECHO = 1; SET OUTPUT TO DIF FILE '$1'; ECHO 'x' INTO NULL; EXIT 2;",
        "\xffREPORT SELECT a, b FROM t CALCULATE SUM(b) 'T' BREAK ON (a) SKIP 2, BREAK ON REPORT INTO "
        "TERMINAL "
        "TITLE AS 'L' WIDTH = 60 LENGTH = 5;",
        "\x7f"
        "FIELD n = a + b VALUES ARE ('a' = 'A', 1 = 'x', DEFAULT = '?') DISPLAY AS RIGHT MONEY(10,2) "
        "CURRENCY OPTION IS ON SUPPRESS REPEATING VALUES UNTIL PAGE OR GROUP BREAK DESCRIBE AS 'd';",
        "\xff"
        "CREATE VIEW v PATH OCCURRENCE a OF s.t1 TO (b = t2 WHERE k = a.k TO c WHERE j = b.j) AND d = t4 "
        "WHERE m = 1;",
        "\x00SELECT DISTINCT t.*, a AS x, (SELECT MAX(y) FROM u) FROM {oj a LEFT OUTER JOIN b ON a.k = b.k} "
        "WHERE "
        "a BETWEEN 1 AND 2 OR b NOT IN (1, ?, 'x') GROUP BY 1 HAVING COUNT(*) > 1 ORDER BY 2 DESC LIMIT 3;",
        "\x80OPEN DATABASE 'db' AS 'u' 'p', 'd2'; CONNECT TO 'dsn', 'A=1'; CALL x ('1'); VIEW COLUMNS % FOR "
        "s.t;",
        "\x00INSERT INTO t VALUES (-1, {fn UCASE('a')}, NULL); GRANT ALL ON t TO PUBLIC; DROP TABLE t "
        "CASCADE;",
        "\x00SELECT " + std::string(1650, '('), // past the stack's 1600 entries
        [] {
            // A report with 61 columns, 60 of them titled, to load the column handling far beyond
            // the short seeds.
            std::string line = "\x7fREPORT SELECT a";
            for (int i = 0; i < 60; ++i)
                line += ", b 'T'";
            return line + " FROM t WHERE a IN (1, 2, 3) USING LINEAR LIST;";
        }(),
    };
    vrex_test::FuzzLoopOptions options;
    // Fewer mutations per seed than for the scanner: 9 seeds give 360.
    options.mutations_per_seed = 40;
    options.random_inputs = 600;
    options.max_random_size = 80;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_report_parser, seeds, options), seeds.size());
}

} // namespace
