// How the optimiser weighs one offered condition: the database's answer, the operator, a key
// prefix, a LIKE pattern's literal start and the weight, each seen in the candidate's score line,
// and the path then created for the single FROM entry.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "engine/query/optimize_fixture.h"
#include "engine/vrex.h"
#include "expr/expr_codes.h"
#include "expr/predicates/like.h"
#include "expr/values/val_setup.h"

namespace engine_test {
namespace {

// The expected scores fit a sum: the operator's base, 20 for a key or 10 for an index, and the
// usable length. Equality on an 8-byte key is 50 + 20 + 8 = 78, less than on it 25 + 20 + 8 = 53,
// and between on a 10-byte index 30 + 10 + 10 = 50. With both a key and an index only the key
// counts: 50 + 20 + 4 = 74.
struct ScoreCase {
    const char* what;
    int op;
    IndexRef ref;
    // The literal start adds one point per byte on top of 50 for this 10-byte index: "AB%" gives
    // 52 and "%AB" 50. The count ends at the first wildcard, the key length or the prefix, so
    // "ABCDEF" on a 3-byte index gives 53.
    const char* pattern; // a LIKE's pattern, else null
    // An escaped wildcard counts as one literal byte: "A!%B%" with '!' has three, giving 53. With
    // 0 nothing is escaped, so a backslash is a literal itself.
    char escape;
    // A prefix can only shorten the length: 3 on a 10-byte index gives 63, while 9 on a 4-byte
    // index still gives 64.
    int prefix_len; // -1: whole column
    // The base before the condition count is added. A positive weight is a percentage: 78 at 50
    // gives 39, and at 33 it gives 25.74, expected as 26. Weights 0 and -1 leave the score as it
    // is.
    int score;
    const char* call; // the path the database is asked for
};

// IndexRef: key_item, chain_item, index_item, key_len, weight, set_info.
const ScoreCase kScores[] = {
    {"equality on a key", Expr_REL_EQ, {1, 0, 0, 8, -1, 0}, nullptr, 0, -1, 78, "rel1 t0 #0 NOTE oj=0"},
    {"less than on a key", Expr_REL_LT, {1, 0, 0, 8, -1, 0}, nullptr, 0, -1, 53, "rel5 t0 #0 NOTE oj=0"},
    {"at most", Expr_REL_LE, {0, 0, 1, 8, -1, 0}, nullptr, 0, -1, 43, "rel6 t0 #0 NOTE oj=0"},
    {"greater than", Expr_REL_GT, {0, 0, 1, 8, -1, 0}, nullptr, 0, -1, 43, "rel7 t0 #0 NOTE oj=0"},
    {"at least", Expr_REL_GE, {0, 0, 1, 8, -1, 0}, nullptr, 0, -1, 43, "rel8 t0 #0 NOTE oj=0"},
    {"between on an index",
     Expr_REL_BETWEEN,
     {0, 0, 1, 10, -1, 0},
     nullptr,
     0,
     -1,
     50,
     "between t0 #0 NOTE oj=0"},
    {"weight 50 halves, rounding",
     Expr_REL_EQ,
     {1, 0, 0, 8, 50, 0},
     nullptr,
     0,
     -1,
     39,
     "rel1 t0 #0 NOTE oj=0"},
    {"weight 33 rounds down", Expr_REL_EQ, {1, 0, 0, 8, 33, 0}, nullptr, 0, -1, 26, "rel1 t0 #0 NOTE oj=0"},
    {"weight 0 is none", Expr_REL_EQ, {1, 0, 0, 8, 0, 0}, nullptr, 0, -1, 78, "rel1 t0 #0 NOTE oj=0"},
    {"a chain adds nothing", Expr_REL_EQ, {0, 1, 0, 4, -1, 0}, nullptr, 0, -1, 54, "rel1 t0 #0 NOTE oj=0"},
    {"key before index", Expr_REL_EQ, {1, 0, 1, 4, -1, 0}, nullptr, 0, -1, 74, "rel1 t0 #0 NOTE oj=0"},
    {"IN list", Expr_REL_IN, {1, 0, 0, 8, -1, 0}, nullptr, 0, -1, 78, "in t0 #0 NOTE oj=0"},
    {"prefix shortens the key", Expr_REL_EQ, {0, 0, 1, 10, -1, 0}, nullptr, 0, 3, 63, "rel1 t0 #0 NOTE oj=0"},
    {"prefix longer than the key",
     Expr_REL_EQ,
     {0, 0, 1, 4, -1, 0},
     nullptr,
     0,
     9,
     64,
     "rel1 t0 #0 NOTE oj=0"},
    {"LIKE literal start",
     Expr_REL_LIKE,
     {0, 0, 1, 10, -1, 0},
     "AB%",
     '\\',
     -1,
     52,
     "like t0 #0 NOTE fts=-1 oj=0"},
    {"LIKE wildcard first",
     Expr_REL_LIKE,
     {0, 0, 1, 10, -1, 0},
     "%AB",
     '\\',
     -1,
     50,
     "like t0 #0 NOTE fts=-1 oj=0"},
    {"LIKE underscore stops",
     Expr_REL_LIKE,
     {0, 0, 1, 10, -1, 0},
     "A_B",
     '\\',
     -1,
     51,
     "like t0 #0 NOTE fts=-1 oj=0"},
    {"LIKE escaped percent",
     Expr_REL_LIKE,
     {0, 0, 1, 10, -1, 0},
     "A!%B%",
     '!',
     -1,
     53,
     "like t0 #0 NOTE fts=-1 oj=0"},
    {"LIKE escape at the end",
     Expr_REL_LIKE,
     {0, 0, 1, 10, -1, 0},
     "AB!",
     '!',
     -1,
     53,
     "like t0 #0 NOTE fts=-1 oj=0"},
    {"LIKE no escape byte",
     Expr_REL_LIKE,
     {0, 0, 1, 10, -1, 0},
     "A\\%",
     0,
     -1,
     52,
     "like t0 #0 NOTE fts=-1 oj=0"},
    {"LIKE bounded by the key",
     Expr_REL_LIKE,
     {0, 0, 1, 3, -1, 0},
     "ABCDEF",
     '\\',
     -1,
     53,
     "like t0 #0 NOTE fts=-1 oj=0"},
    {"LIKE bounded by a prefix",
     Expr_REL_LIKE,
     {0, 0, 1, 10, -1, 0},
     "ABCDEF",
     '\\',
     2,
     52,
     "like t0 #0 NOTE fts=-1 oj=0"},
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const ScoreCase& c, std::ostream* os) {
    *os << c.what;
}

class OptimizeScoreTest : public OptimizeFixture, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(OptimizeScoreTest, ScoreLineAndPath) {
    const ScoreCase& c = GetParam();
    From("ORDERS");
    db->refs["NOTE"] = c.ref;
    OfferNode where;
    OptimKeyInfo& key = Offer(where, 0, "ORDERS", "NOTE", c.op);
    // Declared outside the if, since key.value points to it until Run is done. Without a pattern
    // it is simply not used.
    EXPR_REL_LIKE like(false, c.escape);
    if (c.pattern != nullptr) {
        ASSERT_EQ(SetupSTRING_VAL(&like.pattern, c.pattern), 0);
        key.value = &like;
    }
    // Applied to the key info after the offer and before Run, when the score is worked out.
    if (c.prefix_len >= 0)
        key.AddPrefix(c.prefix_len);
    ASSERT_EQ(Run(&where), 0) << q_info;
    // One condition on the one entry: the count adds 1.
    EXPECT_TRUE(Has("O3: table [0] ORDERS, score = " + std::to_string(c.score + 1) + " (" +
                    std::to_string(c.score) + " + 1)"))
        << Trace();
    EXPECT_EQ(calls, std::vector<std::string>{c.call});
    EXPECT_EQ(order, std::vector<int>{0});
    ASSERT_NE(tables[0].access, nullptr);
    EXPECT_EQ(tables[0].access->Context()->occ, IdxHdl{0});
    // The candidate list lives outside the query, so candidates left in it would still be there
    // for the next run.
    EXPECT_TRUE(optim_run().optim_candidates.empty());
}

// Test names must be unique and free of spaces and punctuation. "LIKE literal start" becomes
// LIKE_literal_start; two cases that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Requests, OptimizeScoreTest, ::testing::ValuesIn(kScores), [](const auto& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

} // namespace
} // namespace engine_test
