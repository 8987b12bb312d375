// MATCHES conditions in AND, OR and NOT trees: the optimiser's step lists them, and their texts
// in list order carry the joins and negations; a condition inside another node is refused; the
// constant values make the tree true for every row the full-text access delivers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expr/fts/expr_fts.h"
#include "expr/support/fts_step.h"
#include "expr/values/val_entry.h"

namespace {

using expr_test::fts_tree;

TEST(FtsWalk, TextsInListOrderCarryJoinsAndNegations) {
    struct Case {
        std::vector<std::string> postfix;
        std::vector<std::string> texts;
    } cases[] = {
        {{"'abc'"}, {"(abc)"}},
        {{"'abc'", "NOT"}, {"NOT (abc)"}},
        {{"'x'", "'y'", "OR", "'z'", "AND"}, {"(x)", "OR (y)", "AND (z)"}},
        {{"'x'", "'y'", "OR", "'z'", "NOT", "AND"}, {"(x)", "OR (y)", "AND NOT (z)"}},
        {{"'x'", "NOT", "NOT"}, {"(x)"}},
        {{"'x'", "'y'", "AND", "NOT"}, {"NOT (x)", "OR NOT (y)"}},
        {{"'x'", "'y'", "OR", "NOT"}, {"NOT (x)", "AND NOT (y)"}},
    };
    for (const Case& c : cases) {
        ExprPtr root = fts_tree(c.postfix);
        expr_test::FtsStep step = expr_test::fts_step(root.get());
        ASSERT_TRUE(step.served) << c.postfix.size();
        EXPECT_FALSE(step.text_refused);
        EXPECT_EQ(step.texts, c.texts);
        // Every row the database delivers satisfies the whole tree.
        ASSERT_EQ(root->Eval(), 0);
        EXPECT_FALSE(root->Result()->IsFalse()) << step.texts[0];
    }
}

TEST(FtsWalk, ConditionsThatCannotBeServedAreRefused) {
    // Inside another node: the walk answers false with the reason.
    ExprPtr inside = fts_tree({"'x'", "1", "OR"});
    expr_test::FtsStep step = expr_test::fts_step(inside.get());
    EXPECT_FALSE(step.served);
    EXPECT_NE(step.context, FtsContext_Free);
    // An unbalanced argument in the list stops the step before any text is used.
    ExprPtr bad = fts_tree({"'x'", "'y) OR (z'", "AND"});
    step = expr_test::fts_step(bad.get());
    ASSERT_TRUE(step.served);
    EXPECT_TRUE(step.text_refused);
    EXPECT_EQ(step.texts, std::vector<std::string>{"(x)"});
}

} // namespace
