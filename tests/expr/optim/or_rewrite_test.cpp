// The rewrite of equalities joined by OR into IN lists when a statement is prepared: every
// nesting and order, the column on either side, placeholders, different and computed columns,
// a NOT above the OR, merges with written IN lists; the trees' texts and their values over rows,
// dates included, in both orders of rewrite and type derivation.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/util/qstatus.h"
#include "expr/expr_logical.h"
#include "expr/harness/literal.h"
#include "expr/optim/occ_tree.h"
#include "expr/predicates/between_in.h"
#include "expr/predicates/compare.h"
#include "expr/values/val_entry.h"

namespace {

using Row = std::vector<std::pair<std::string, std::string>>;

struct RewriteCase {
    const char* expr;
    std::vector<std::string> params;
    const char* text; // after the rewrite, before any row is loaded
    std::vector<std::pair<Row, std::string>> rows;
};

// Rewrites, derives and evaluates the case; derive_first derives the types before the rewrite.
void run(const RewriteCase& c, bool derive_first = false) {
    SCOPED_TRACE(c.expr);
    ExprPtr root = expr_test::occ_tree(c.expr, c.params);
    ASSERT_NE(root, nullptr);
    FieldInfo info;
    if (derive_first) {
        ASSERT_EQ(root->Info(&info), 0) << q_info;
    }
    EXPR::RewriteRoot(&root);
    EXPECT_EQ(expr_test::occ_text(root.get()), c.text);
    ASSERT_EQ(root->Info(&info), 0) << q_info;
    root->Reset(nullptr);
    for (const auto& [row, want] : c.rows) {
        expr_test::load_columns(root.get(), row);
        ASSERT_EQ(root->Eval(), 0) << q_info;
        EXPECT_EQ(expr_test::canonical(root->Result()),
                  expr_test::canonical(expr_test::literal_value(want).get()))
            << "row " << (row.empty() ? "" : row[0].second);
    }
}

const Row kA1 = {{"t1.a", "1"}};
const Row kA2 = {{"t1.a", "2"}};
const Row kA3 = {{"t1.a", "3"}};
const Row kA9 = {{"t1.a", "9"}};
const Row kANull = {};

TEST(OrRewrite, EqualitiesOnOneColumnBecomeOneList) {
    const RewriteCase cases[] = {
        {"t1.a 1 = t1.a 2 = OR",
         {},
         "t1.a!NULL IN (1, 2)",
         {{kA1, "1"}, {kA2, "1"}, {kA9, "0"}, {kANull, "null:int"}}},
        {"t1.a 1 = t1.a 2 = OR t1.a 3 = OR", {}, "t1.a!NULL IN (1, 2, 3)", {{kA3, "1"}, {kA9, "0"}}},
        {"t1.a 1 = t1.a 2 = t1.a 3 = OR OR", {}, "t1.a!NULL IN (1, 2, 3)", {{kA1, "1"}, {kA9, "0"}}},
        {"t1.a 1 = t1.a 2 = OR t1.a 3 = t1.a 4 = OR OR", {}, "t1.a!NULL IN (1, 2, 3, 4)", {{kA3, "1"}}},
        {"1 t1.a = 2 t1.a = OR", {}, "t1.a!NULL IN (1, 2)", {{kA2, "1"}, {kA9, "0"}}},
        {"t1.a 1 = 2 t1.a = OR", {}, "t1.a!NULL IN (1, 2)", {{kA2, "1"}}},
        // Duplicates are kept.
        {"t1.a 1 = t1.a 1 = OR", {}, "t1.a!NULL IN (1, 1)", {{kA1, "1"}, {kA2, "0"}}},
        // Placeholders are copied as placeholders (a bound one shows its value).
        {"t1.a ?1 = t1.a ?2 = OR",
         {"7", "2"},
         "t1.a!NULL IN (7, 2)",
         {{kA2, "1"}, {{{"t1.a", "7"}}, "1"}, {kA1, "0"}}},
        {"t1.a ?1 = t1.a 2 = OR", {}, "t1.a!NULL IN (?, 2)", {{kA2, "1"}, {kA1, "null:int"}}},
        // Under AND the OR still merges.
        {"t1.a 1 = t1.a 2 = OR t1.b 5 > AND",
         {},
         "(t1.a!NULL IN (1, 2) AND (t1.b!NULL > 5))",
         {{{{"t1.a", "2"}, {"t1.b", "6"}}, "1"}, {{{"t1.a", "2"}, {"t1.b", "5"}}, "0"}}},
    };
    for (const RewriteCase& c : cases)
        run(c);
}

TEST(OrRewrite, OtherShapesStayOrBecomeSeparateLists) {
    const RewriteCase cases[] = {
        // Not under OR: the equality stays.
        {"t1.a 1 =", {}, "(t1.a!NULL = 1)", {{kA1, "1"}}},
        {"t1.a 1 = t1.a 2 = AND", {}, "((t1.a!NULL = 1) AND (t1.a!NULL = 2))", {{kA1, "0"}}},
        {"t1.a 1 = t1.a 2 = XOR", {}, "((t1.a!NULL = 1) XOR (t1.a!NULL = 2))", {{kA1, "1"}, {kA3, "0"}}},
        // Different columns, or the same column of another FROM entry: two one-value lists.
        {"t1.a 1 = t1.b 2 = OR",
         {},
         "(t1.a!NULL IN (1) OR t1.b!NULL IN (2))",
         {{{{"t1.a", "1"}, {"t1.b", "5"}}, "1"}, {{{"t1.a", "5"}, {"t1.b", "5"}}, "0"}}},
        {"t1.a 1 = t2.a 2 = OR", {}, "(t1.a!NULL IN (1) OR t2.a!NULL IN (2))", {{{{"t2.a", "2"}}, "1"}}},
        {"t1.a 1 = t1.a 2 = OR t1.b 3 = OR",
         {},
         "(t1.a!NULL IN (1, 2) OR t1.b!NULL IN (3))",
         {{{{"t1.b", "3"}}, "1"}}},
        // Two columns compared, or a computed operand: the equality stays.
        {"t1.a t1.b = t1.a 2 = OR",
         {},
         "((t1.a!NULL = t1.b!NULL) OR t1.a!NULL IN (2))",
         {{{{"t1.a", "4"}, {"t1.b", "4"}}, "1"}}},
        {"t1.a 1 + 3 = t1.a 2 = OR",
         {},
         "(((t1.a!NULL + 1) = 3) OR t1.a!NULL IN (2))",
         {{kA2, "1"}, {kA3, "0"}}},
        // A computed column is no plain column link.
        {"t1.c 1 = t1.c 2 = OR",
         {},
         "(((t1.a!NULL + 1) = 1) OR ((t1.a!NULL + 1) = 2))",
         {{kA1, "1"}, {kA3, "0"}}},
    };
    for (const RewriteCase& c : cases)
        run(c);
}

TEST(OrRewrite, NotAboveTheOrStaysANotOverTheList) {
    const RewriteCase cases[] = {
        {"t1.a 1 = t1.a 2 = OR NOT",
         {},
         "NOT t1.a!NULL IN (1, 2)",
         {{kA1, "0"}, {kA9, "1"}, {kANull, "null:int"}}},
        // With a NULL list value and no match, IN is NULL and so is its NOT.
        {"t1.a ?1 = t1.a 2 = OR NOT", {}, "NOT t1.a!NULL IN (?, 2)", {{kA2, "0"}, {kA9, "null:int"}}},
    };
    for (const RewriteCase& c : cases)
        run(c);
}

TEST(OrRewrite, WrittenListsMergeInOrderUnlessNegated) {
    const RewriteCase cases[] = {
        {"t1.a 1 = t1.a 2 = OR t1.a 3 4 IN:2 OR", {}, "t1.a!NULL IN (1, 2, 3, 4)", {{kA3, "1"}, {kA9, "0"}}},
        {"t1.a 3 4 IN:2 t1.a 1 = OR", {}, "t1.a!NULL IN (3, 4, 1)", {{kA1, "1"}}},
        {"t1.a 1 IN:1 t1.a 2 NOTIN:1 OR",
         {},
         "(t1.a!NULL IN (1) OR t1.a!NULL NOT IN (2))",
         {{kA1, "1"}, {kA2, "0"}, {kA3, "1"}}},
        {"t1.a 2 NOTIN:1 t1.a 1 = OR", {}, "(t1.a!NULL NOT IN (2) OR t1.a!NULL IN (1))", {{kA2, "0"}}},
        // A list value that is an expression stays an expression, read from each row.
        {"t1.a 1 = t1.a t1.b 1 + IN:1 OR",
         {},
         "t1.a!NULL IN (1, (t1.b!NULL + 1))",
         {{{{"t1.a", "5"}, {"t1.b", "4"}}, "1"}, {{{"t1.a", "5"}, {"t1.b", "1"}}, "0"}}},
    };
    for (const RewriteCase& c : cases)
        run(c);
}

TEST(OrRewrite, DateLiteralsConvertInTheMergedList) {
    const RewriteCase c = {
        "t1.d '2024-01-01' = t1.d '2024-01-02' = OR",
        {},
        "t1.d!NULL IN ('2024-01-01', '2024-01-02')",
        {{{{"t1.d", "d:2024-01-02"}}, "1"}, {{{"t1.d", "d:2024-01-03"}}, "0"}, {{}, "null:int"}}};
    run(c);
}

TEST(OrRewrite, DatesConvertedBeforeTheRewriteStayDates) {
    const RewriteCase c = {"t1.d '2024-01-01' = '2024-01-02' t1.d = OR",
                           {},
                           "t1.d!NULL IN (2024-01-01, 2024-01-02)",
                           {{{{"t1.d", "d:2024-01-01"}}, "1"}, {{{"t1.d", "d:2024-01-03"}}, "0"}}};
    run(c, true);
}

} // namespace

namespace {

TEST(OrRewrite, ListValuesStayPlaceholdersOfTheSameNumber) {
    ExprPtr root = expr_test::occ_tree("t1.a ?2 = t1.a ?1 = OR", {"7", "8"});
    EXPR::RewriteRoot(&root);
    ASSERT_EQ(root->ExprType(), Expr_REL_IN);
    auto* in = static_cast<EXPR_REL_IN*>(root.get());
    ASSERT_EQ(in->count, 2);
    EXPECT_EQ(in->value_cursor, -1);
    const int numbers[] = {2, 1};
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(in->Param(i)->ExprType(), Expr_VAL);
        auto* v = static_cast<VAL_ENTRY*>(in->Param(i));
        ASSERT_EQ(v->ValType(), FldType_Param);
        EXPECT_EQ(static_cast<PARAM_VAL_ENTRY*>(v)->param_no, numbers[i]);
    }
}

TEST(OrRewriteDeathTest, MissingOperandsPanic) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(EXPR_REL_EQ().Rewrite(nullptr), "Left\\(\\)");
    EXPECT_DEATH(EXPR_COND_OR().Rewrite(nullptr), "Left\\(\\)");
    EXPR_REL_EQ eq;
    eq.left = expr_test::literal_value("1");
    EXPECT_DEATH(eq.Rewrite(nullptr), "Right\\(\\)");
}

} // namespace
