// Bounded fuzz loop over SQL text into prepare and into execute-and-fetch, against the fixture
// database of the in-process stand-in (see fuzz/engine/sql_fuzz.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/engine/sql_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

TEST(SqlTextFuzz, PrepareAndExecuteAndFetch) {
    // The first byte picks the road: "p" (even) prepares, "x" (odd) also executes and fetches.
    const std::vector<std::string> seeds = {
        "xSELECT K, A, B, C, D FROM T WHERE A > 1 ORDER BY B DESC",
        "xSELECT T.K, U.J, W[2] FROM T, U WHERE T.K = U.K AND U.C >= {d '2020-01-01'}",
        "xSELECT COUNT(*), SUM(D), MIN(C) FROM U GROUP BY K HAVING COUNT(*) > 0",
        "xSELECT Y FROM V WHERE Y IN (SELECT B FROM T WHERE DOC LIKE '%ab_') UNION SELECT 'x' FROM W",
        "pINSERT INTO T (K, A) VALUES ('k', ?)",
        "xUPDATE T SET A = A + 1 WHERE K = 'k'",
        "xCREATE VIEW VV AS SELECT K FROM T",
        "xSELECT CAST(D AS CHAR(5)), {fn UCASE(B)}, -A * 2.5E3 FROM T WHERE B BETWEEN 'a' AND 'z'",
        "pSELECT * FROM T WHERE K = ? AND A = ?",
    };
    vrex_test::FuzzLoopOptions options;
    options.mutations_per_seed = 40;
    options.random_inputs = 200;
    options.max_random_size = 40;
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_sql_text, seeds, options), seeds.size());
}

} // namespace
