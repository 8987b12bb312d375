// The scalar subquery and EXISTS over a subquery double: rows, no rows, forced types, correlated
// reruns, an outer column that is not loaded, failures, copies, texts and the NOT fold.
#include <gtest/gtest.h>

#include <memory>

#include "engine/util/qstatus.h"
#include "expr/expr_logical.h"
#include "expr/subquery/expr_query.h"
#include "expr/subquery/subquery_support.h"
#include "expr/values/val_setup.h"
#include "support/trace_capture.h"

namespace {

using expr_test::eval_text;
using expr_test::set_rows;
using expr_test::SubqueryDouble;

// Nodes are built over a SubqueryDouble, whose rows, links and fail status change between
// evaluations, and the node's canonical text is checked together with the double's counters.
// first_calls tells a new run from a kept result, so a wrong choice between the two shows even
// when the text is right. spec() is the double itself, not a copy, so the double is declared
// before its node and outlives it.
TEST(ScalarSubquery, FirstColumnOfTheFirstRowOrNull) {
    SubqueryDouble sub;
    sub.first_info.type = FldType_String;
    EXPR_QUERY node(sub.spec());
    // No row: a NULL of the first column's type.
    EXPECT_EQ(eval_text(&node), "null:string");
    // Several rows: the first one only.
    set_rows(&sub, {"'a'", "'b'"});
    // Reset drops what the node holds, so the new rows are seen; an uncorrelated node otherwise
    // goes on answering from its first run.
    node.Reset(nullptr);
    EXPECT_EQ(eval_text(&node), "string:'a'");
    // The empty run handed out nothing and this one stopped after 'a', so a count of 1 shows that
    // the second row was not taken.
    EXPECT_EQ(sub.fetches, 1);
    FieldInfo info;
    ASSERT_EQ(node.DeriveInfo(&info), 0);
    EXPECT_EQ(info.type, FldType_String);
}

TEST(ScalarSubquery, ForcedTypeConvertsTheValueAndTheNull) {
    SubqueryDouble sub;
    sub.first_info.type = FldType_Int;
    set_rows(&sub, {"7"});
    EXPR_QUERY node(sub.spec());
    // The forced type is set before the first Eval. The row stays an Int 7 and first_info still
    // says Int; the node does the conversion.
    ASSERT_TRUE(node.SetInfo(FldType_Double, 0, nullptr));
    EXPECT_EQ(eval_text(&node), "double:7");
    sub.rows.clear();
    // A fresh node has no kept result, so it sees the cleared rows. Its NULL takes the forced
    // String and not the column's Int.
    EXPR_QUERY empty(sub.spec());
    ASSERT_TRUE(empty.SetInfo(FldType_String, 0, nullptr));
    EXPECT_EQ(eval_text(&empty), "null:string");
}

TEST(ScalarSubquery, UncorrelatedRunsOnceCorrelatedEveryTime) {
    SubqueryDouble sub;
    set_rows(&sub, {"1"});
    EXPR_QUERY node(sub.spec());
    EXPECT_TRUE(node.IsConstExpr());
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(eval_text(&node), "int:1");
    // The second and third evaluations answered from the kept value.
    EXPECT_EQ(sub.first_calls, 1);
    EXPECT_TRUE(node.IsResultConst());

    SubqueryDouble corr;
    corr.correlated = true;
    EXPR_QUERY cnode(corr.spec());
    EXPECT_FALSE(cnode.IsConstExpr());
    EXPECT_TRUE(cnode.IsCorrelated());
    for (int v : {4, 5, 6}) {
        // The new row stands for a moved outer row. A node that kept its first answer would still
        // say 4 in the second round, where 5 is wanted.
        set_rows(&corr, {std::to_string(v)});
        EXPECT_EQ(eval_text(&cnode), "int:" + std::to_string(v));
        EXPECT_FALSE(cnode.IsResultConst());
    }
    EXPECT_EQ(corr.first_calls, 3);
}

TEST(ScalarSubquery, OuterColumnNotLoadedIsNullWithoutRunning) {
    SubqueryDouble sub;
    sub.correlated = true;
    sub.links_loaded = false;
    sub.first_info.type = FldType_Double;
    // A row is ready, so the NULL below can only come from the unloaded link.
    set_rows(&sub, {"2.5"});
    EXPR_QUERY node(sub.spec());
    EXPECT_EQ(eval_text(&node), "null:double");
    EXPECT_EQ(sub.first_calls, 0);
    sub.links_loaded = true;
    // The NULL was not kept as an answer: with the link loaded the same node runs the subquery,
    // without a Reset.
    EXPECT_EQ(eval_text(&node), "double:2.5");
    // The owned value is kept and made NULL when the link goes missing again.
    sub.links_loaded = false;
    EXPECT_EQ(eval_text(&node), "null:double");
    EXPECT_FALSE(node.valid);
}

TEST(ScalarSubquery, ValueOutlivesTheSubqueryRow) {
    SubqueryDouble sub;
    set_rows(&sub, {"'a longer text than any inline buffer'"});
    EXPR_QUERY node(sub.spec());
    ASSERT_EQ(node.Eval(), 0);
    // The vector owns the value that Serve handed out, so a node that had kept only the pointer
    // would now read freed memory.
    sub.rows.clear(); // the subquery's row is gone
    EXPECT_EQ(expr_test::canonical(node.Result()), "string:'a longer text than any inline buffer'");
    EXPECT_TRUE(node.result_allocated);
}

TEST(ScalarSubquery, FailureIsReturnedAndTheNextEvaluationRunsAgain) {
    SubqueryDouble sub;
    set_rows(&sub, {"1"});
    // Serve tests fail_status before it looks at the rows, so the row is still there for the
    // second attempt.
    sub.fail_status = Q_FAILED;
    EXPR_QUERY node(sub.spec());
    EXPECT_EQ(node.Eval(), Q_FAILED);
    EXPECT_FALSE(node.valid);
    sub.fail_status = 0;
    EXPECT_EQ(eval_text(&node), "int:1");
    // The failed run counts too. A failure is not kept, even though this subquery is uncorrelated.
    EXPECT_EQ(sub.first_calls, 2);
}

TEST(ExistsSubquery, EmptyAndNonEmptyWithNot) {
    struct Case {
        std::vector<std::string> rows;
        bool not_flag;
        const char* want;
    } cases[] = {
        {{}, false, "int:0"},
        {{}, true, "int:1"},
        {{"null:int"}, false, "int:1"}, // a row whose value is NULL is still a row
        {{"1", "2"}, true, "int:0"},
    };
    for (const Case& c : cases) {
        // A new double and node for each case, so that no kept result reaches the next one.
        SubqueryDouble sub;
        set_rows(&sub, c.rows);
        EXPR_QUERY_EXISTS node(sub.spec());
        node.not_flag = c.not_flag;
        EXPECT_EQ(eval_text(&node), c.want) << c.rows.size() << " rows, not " << c.not_flag;
    }
}

TEST(ExistsSubquery, UncorrelatedRunsOnceForAllRows) {
    SubqueryDouble sub;
    set_rows(&sub, {"1"});
    EXPR_QUERY_EXISTS node(sub.spec());
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(eval_text(&node), "int:1");
    EXPECT_EQ(sub.first_calls, 1);
    // Reset also gives up the result object, and the evaluation after it makes the second
    // SubqueryFirst call.
    node.Reset(nullptr);
    EXPECT_EQ(node.result, nullptr);
    EXPECT_EQ(eval_text(&node), "int:1");
    EXPECT_EQ(sub.first_calls, 2);
}

TEST(ExistsSubquery, NullWhenLinksMissingAndStatusOnFailure) {
    SubqueryDouble sub;
    sub.links_loaded = false;
    EXPR_QUERY_EXISTS node(sub.spec());
    // The flag shows that NOT leaves the NULL alone: a missing link gives neither 0 nor 1.
    node.not_flag = true;
    EXPECT_EQ(eval_text(&node), "null:int");
    // No Reset is needed here, since the NULL above was not kept; the next Eval reaches the double
    // and meets the failure.
    sub.links_loaded = true;
    sub.fail_status = Q_NOMEMORY;
    EXPECT_EQ(node.Eval(), Q_NOMEMORY);
    EXPECT_FALSE(node.valid);
}

TEST(ExistsSubquery, TextsCopiesAndTheNotFold) {
    SubqueryDouble sub;
    EXPR_QUERY scalar(sub.spec());
    EXPECT_EQ(expr_test::dump_text(&scalar), "(SELECT)");
    ExprStack stack;
    // Postfix order: the operand goes in before its NOT.
    stack.push_back(std::make_unique<EXPR_QUERY_EXISTS>(sub.spec()));
    stack.push_back(std::make_unique<EXPR_UNARY_NOT>());
    vrex_test::TraceCapture trace("Y3");
    ExprPtr root = EXPR::BuildExpr(stack);
    // ASSERT, because the static_cast of the copy further down relies on this type.
    ASSERT_EQ(root->ExprType(), Expr_QUERY_EXISTS);
    EXPECT_TRUE(trace.contains("EXPR_QUERY_EXISTS"));
    EXPECT_EQ(expr_test::dump_text(root.get()), "NOT EXISTS (SELECT)");
    ExprPtr copy;
    ASSERT_EQ(root->Copy(&copy, COPY_FULL), 0);
    auto* c = static_cast<EXPR_QUERY_EXISTS*>(copy.get());
    // The copy shares the subquery but takes over no result, so it has to run the subquery itself.
    EXPECT_EQ(c->qry, sub.spec());
    EXPECT_TRUE(c->not_flag);
    EXPECT_EQ(c->result, nullptr);
    ExprPtr none;
    // COPY_PREPARE succeeds without making a node, so a caller has to test the pointer as well as
    // the status.
    EXPECT_EQ(root->Copy(&none, COPY_PREPARE), 0);
    EXPECT_EQ(none, nullptr);
    // A NOT over a scalar subquery stays a NOT node.
    stack.push_back(std::make_unique<EXPR_QUERY>(sub.spec()));
    stack.push_back(std::make_unique<EXPR_UNARY_NOT>());
    EXPECT_EQ(EXPR::BuildExpr(stack)->ExprType(), Expr_UNARY_NOT);
}

TEST(SubqueryDeath, BrokenInvariantsPanic) {
    // A default-constructed node has neither a subquery nor a result, and the three calls panic on
    // whichever they need first.
    EXPR_QUERY scalar;
    EXPECT_DEATH(scalar.Eval(), "qry");
    EXPECT_DEATH(scalar.IsCorrelated(), "qry");
    EXPECT_DEATH(scalar.Result(), "result");
    SubqueryDouble sub;
    EXPR_QUERY_EXISTS exists(sub.spec());
    // EXISTS answers with an Int, so a String planted as its result breaks the type that Eval
    // counts on.
    ASSERT_EQ(SetupSTRING_VAL(&exists.result, "x"), 0);
    exists.result_allocated = true;
    EXPECT_DEATH(exists.Eval(), "result->ValType\\(\\) == FldType_Int");
}

} // namespace
