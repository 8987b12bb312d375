// The harness itself: a failing case names its file and line; the engine doubles answer the hooks.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/tree_text.h"
#include "expr/support/engine_doubles.h"
#include "expr/values/val_setup.h"

namespace {

TEST(Harness, FailingCaseNamesItsLine) {
    EXPECT_NONFATAL_FAILURE(expr_test::run_case_file("selfcheck/wrong_answer.txt"), "wrong_answer.txt:3");
}

// Case trees are built as a statement's are: from the node stack, with its trace and NOT folding;
// a literal keeps the declared width the case writes.
TEST(Harness, TreesAreBuiltFromTheNodeStack) {
    engine_test::TraceCapture capture("Y3");
    ExprPtr root = expr_test::tree("$1 'ab'/3 add");
    EXPECT_EQ(capture.text(),
              "Y3: EXPR::BuildExpr()\nY3:   1) TEST_BINARY\nY3:   2)  STRING_VAL_ENTRY(\"ab\")\n");
    EXPECT_EQ(expr_test::text_of(expr_test::tree("$1 2 = NOT").get()), "($1 <> 2)");
    const struct {
        const char* expr;
        const char* value;
    } kLiterals[] = {{"'ab'", "string:'ab'"},
                     {"'ab'/3", "string:'ab' width=3"},
                     {"'ab'/3 'cd' &", "string:'abcd' width=5"}};
    for (const auto& c : kLiterals) {
        ExprPtr t = expr_test::tree(c.expr);
        ASSERT_EQ(t->Eval(), 0) << c.expr;
        EXPECT_EQ(expr_test::canonical(t->Result()), c.value) << c.expr;
    }
}

TEST(EngineDoubles, SubqueryServesItsRows) {
    expr_test::SubqueryDouble sub;
    for (int v : {10, 20}) {
        ValPtr p;
        SetupINT_VAL(&p, v);
        sub.rows.push_back(std::move(p));
    }
    QueryHooks* q = sub.spec();
    VAL_ENTRY* out = nullptr;
    ASSERT_EQ(q->SubqueryFirst(&out), 0);
    EXPECT_EQ(expr_test::canonical(out), "int:10");
    ASSERT_EQ(q->SubqueryNext(&out), 0);
    EXPECT_EQ(expr_test::canonical(out), "int:20");
    EXPECT_EQ(q->SubqueryNext(&out), Q_NOTFOUND);
    EXPECT_FALSE(sub.open); // uncorrelated: closed at the end
    EXPECT_FALSE(q->IsCorrelated());
    EXPECT_TRUE(q->LinksUnchanged());
    sub.correlated = true;
    ASSERT_EQ(q->SubqueryFirst(&out), 0);
    ASSERT_EQ(q->SubqueryNext(&out), 0);
    EXPECT_EQ(q->SubqueryNext(&out), Q_NOTFOUND);
    EXPECT_TRUE(sub.open); // correlated: stays open
    EXPECT_EQ(sub.first_calls, 2);
}

TEST(EngineDoubles, StatementHandsOutCopiesOfItsParameters) {
    expr_test::ParamStmt stmt;
    ValPtr p;
    SetupSTRING_VAL(&p, "x");
    stmt.params.push_back(std::move(p));
    ValPtr out;
    ASSERT_EQ(stmt.GetParamValue(1, &out), 0);
    EXPECT_EQ(expr_test::canonical(out.get()), "string:'x'");
    ValPtr none;
    EXPECT_EQ(stmt.GetParamValue(2, &none), Q_INVVAL);
    EXPECT_EQ(none, nullptr);
    stmt.executing = false;
    EXPECT_EQ(stmt.GetParamValue(1, &none), Q_FAILED);
    EXPECT_EQ(none, nullptr);
}

} // namespace
