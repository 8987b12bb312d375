// The predicate nodes: derivation (Int result, statuses of the operands passed on), building from
// a parser's stack with NOT folded into the complementary comparison or the NOT flag and the
// build trace, copies, the list growth of IN, IS NULL over a column not yet loaded, and the panics
// of broken trees. Evaluation over rows is in the case tables compare_ops.txt and predicates.txt.
#include <gtest/gtest.h>

#include <string>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/field_value.h"
#include "expr/harness/literal.h"
#include "expr/harness/tree_text.h"
#include "expr/predicates/between_in.h"
#include "expr/predicates/compare.h"
#include "expr/predicates/isnull.h"
#include "expr/support/engine_doubles.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::built_tree;
using expr_test::canonical;
using expr_test::eval_fresh;
using expr_test::stack_of;
using expr_test::text_of;
using expr_test::tree;

// Builds predicate trees from postfix text, where "1 2 =" means 1 = 2 and IN:2 takes two list
// values, and checks them at each stage of their life. The trees are derived with Info, built from
// a stack with NOT folded in, copied, and evaluated after Reset. Most checks compare the tree's
// text or the canonical form of its value. The last test takes incomplete nodes and expects a
// panic that names the missing piece.
TEST(PredicateNodes, DeriveIntAndPassOperandFailures) {
    struct Case {
        const char* expr;
        const char* error; // null: derives Int 11/4
    } cases[] = {
        {"1 2 =", nullptr},
        {"'a' 'b' <>", nullptr},
        {"?1 'b' <", nullptr},
        {"d:2024-01-01 t:10:00:00 >=", nullptr},
        {"1 2 3 BETWEEN", nullptr},
        {"'a' 'b' 'c' IN:2", nullptr},
        {"?1 1 2 IN:2", nullptr},
        {"'x' IN:0", nullptr},
        {"'x' ISNULL", nullptr},
        {"d:2024-01-01 ISNOTNULL", nullptr},
        // The operand's own derivation failure is handed up with its own text.
        {"1 'a' + 2 =", "'+' operator requires numeric arguments"},
        {"1 'a' + 2 3 BETWEEN", "'+' operator requires numeric arguments"},
        {"1 2 1 'a' + IN:2", "'+' operator requires numeric arguments"},
        {"1 'a' + ISNULL", "'+' operator requires numeric arguments"},
        // A string that is no number never converts; a number column never meets a string.
        {"'abc' 1 2 BETWEEN", "argument type clash"},
        {"1 'a' 'b' IN:2", "argument type clash"},
        {"'a' 1 >", "argument type clash in '>' expression"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        // Each row needs a tree of its own, because deriving may replace operands by converted
        // ones.
        ExprPtr root = tree(c.expr);
        ASSERT_NE(root, nullptr);
        FieldInfo info;
        // Cleared so that the text compared below must come from this derivation and not from the
        // row before.
        q_info[0] = '\0';
        int rc = root->Info(&info);
        if (c.error != nullptr) {
            // The status has to arrive both as the return value and in q_status, with the
            // operand's error text still in place.
            EXPECT_EQ(rc, Q_INVEXPR);
            EXPECT_EQ(q_status, Q_INVEXPR);
            EXPECT_STREQ(q_info, c.error);
            continue;
        }
        ASSERT_EQ(rc, 0) << q_info;
        EXPECT_EQ(info.type, FldType_Int);
        EXPECT_EQ(info.display_width, 11);
        EXPECT_EQ(info.storage_length, 4);
        EXPECT_EQ(info.scale, 0);
        EXPECT_FALSE(root->AcceptsResultType());
    }
}

// Comparing the string '42' with an int makes Info replace the string constant by the int 42 in
// the tree itself, so rows evaluated later need no conversion.
TEST(PredicateNodes, ConversionHappensOnceAtPreparation) {
    ExprPtr root = tree("'42' 42 =");
    FieldInfo info;
    ASSERT_EQ(root->Info(&info), 0);
    auto* eq = static_cast<EXPR_BINARY_REL*>(root.get());
    // Stops the test if the operand is no plain value, since the cast in the next check relies on
    // it.
    ASSERT_EQ(eq->left->ExprType(), Expr_VAL);
    EXPECT_EQ(canonical(static_cast<VAL_ENTRY*>(eq->left.get())), "int:42");
    // Deriving again finds nothing left to convert.
    ASSERT_EQ(root->Info(&info), 0);
    EXPECT_EQ(text_of(root.get()), "(42 = 42)");
}

struct BuildCase {
    const char* stack;
    const char* text;  // the built tree's text
    const char* value; // its value
};

// Each NOT is applied in turn. For "3 5 < NOT NOT NOT" the operator goes from < to >=, back to <
// and again to >=, and 3 >= 5 gives 0. True is not necessarily 1: the <> in the first row answers
// -1.
const BuildCase kBuildCases[] = {
    // NOT becomes the complementary comparison, NULL staying NULL.
    {"3 5 = NOT", "(3 <> 5)", "int:-1"},
    {"3 5 <> NOT", "(3 = 5)", "int:0"},
    {"3 5 < NOT", "(3 >= 5)", "int:0"},
    {"3 5 <= NOT", "(3 > 5)", "int:0"},
    {"3 5 > NOT", "(3 <= 5)", "int:1"},
    {"3 5 >= NOT", "(3 < 5)", "int:1"},
    {"3 5 < NOT NOT", "(3 < 5)", "int:1"},
    {"3 5 < NOT NOT NOT", "(3 >= 5)", "int:0"},
    {"null:int 5 = NOT", "(NULL <> 5)", "null:int"},
    {"null:int 5 < NOT", "(NULL >= 5)", "null:int"},
    // The flagged predicates flip their flag.
    {"3 1 5 BETWEEN NOT", "3 NOT BETWEEN 1 AND 5", "int:0"},
    {"3 1 5 BETWEEN NOT NOT", "3 BETWEEN 1 AND 5", "int:1"},
    {"3 1 2 IN:2 NOT", "3 NOT IN (1, 2)", "int:1"},
    {"3 null:int IN:1 NOT", "3 NOT IN (NULL)", "null:int"},
    {"3 1 2 NOTIN:2 NOT", "3 IN (1, 2)", "int:0"},
    {"null:int ISNULL NOT", "NULL IS NOT NULL", "int:0"},
    {"3 ISNOTNULL NOT", "3 IS NULL", "int:0"},
    // A NOT over a logical operator stays.
    {"1 2 = 3 4 < AND NOT", "NOT ((1 = 2) AND (3 < 4))", "int:1"},
};

TEST(PredicateNodes, BuildFoldsNot) {
    for (const BuildCase& c : kBuildCases) {
        SCOPED_TRACE(c.stack);
        ExprPtr root = built_tree(c.stack);
        ASSERT_NE(root, nullptr);
        // The text proves that the NOT was folded away and not merely evaluated; a remaining NOT
        // node could give the same truth value.
        EXPECT_EQ(text_of(root.get()), c.text);
        EXPECT_EQ(eval_fresh(root.get()), c.value);
    }
}

TEST(PredicateNodes, BuildTraceNamesEachClass) {
    engine_test::TraceCapture trace("Y3");
    // Together the two trees contain each of the nine predicate classes whose names are looked up
    // below. Both are built while the capture is active.
    ExprPtr root = built_tree("1 2 = 3 4 <> AND 5 6 < 7 8 <= AND OR 9 ISNULL AND");
    ExprPtr more = built_tree("1 2 > 3 4 >= OR 5 1 9 BETWEEN AND 6 7 8 IN:2 AND");
    std::string lines = trace.text();
    for (const char* name :
         {" EXPR_REL_EQ\n", " EXPR_REL_NE\n", " EXPR_REL_LT\n", " EXPR_REL_LE\n", " EXPR_REL_GT\n",
          " EXPR_REL_GE\n", " EXPR_UNARY_ISNULL\n", " EXPR_REL_BETWEEN\n", " EXPR_REL_IN\n"})
        EXPECT_NE(lines.find(name), std::string::npos) << name;
    ExprStack stack = stack_of("5 1 9 BETWEEN");
    // Started after the stack has been made, so the capture holds nothing but the trace of
    // BuildExpr and can be compared in full.
    engine_test::TraceCapture one("Y3");
    ExprPtr between = EXPR::BuildExpr(stack);
    // The number before the bracket is the depth in the tree. Operands are taken from the top of
    // the stack, so the last one pushed, 9, is traced first.
    EXPECT_EQ(one.text(), "Y3: EXPR::BuildExpr()\nY3:   1) EXPR_REL_BETWEEN\nY3:   2)  INT_VAL_ENTRY(9)\n"
                          "Y3:   2)  INT_VAL_ENTRY(1)\nY3:   2)  INT_VAL_ENTRY(5)\n");
}

TEST(PredicateNodes, CopiesKeepClassFlagsAndOperands) {
    for (const char* stack :
         {"1 2 =", "1 2 <>", "1 2 <", "1 2 <=", "1 2 >", "1 2 >=", "3 1 5 BETWEEN NOT", "3 1 5 BETWEEN",
          "3 1 2 3 IN:3 NOT", "3 IN:0", "null:int ISNULL NOT", "null:int ISNULL"}) {
        SCOPED_TRACE(stack);
        ExprPtr root = built_tree(stack);
        // Both modes must give a new root that has the same class, text and value as the source,
        // including the NOT flag and an empty IN list.
        for (uint32_t mode : {COPY_FULL, COPY_REF}) {
            ExprPtr copy;
            ASSERT_EQ(root->Copy(&copy, mode), 0);
            ASSERT_NE(copy, nullptr);
            ASSERT_NE(copy.get(), root.get());
            EXPECT_EQ(copy->ExprType(), root->ExprType());
            EXPECT_EQ(text_of(copy.get()), text_of(root.get()));
            EXPECT_EQ(eval_fresh(copy.get()), eval_fresh(root.get()));
        }
        ExprPtr none;
        // Predicate nodes answer COPY_PREPARE with success and no copy, so a caller must not take
        // 0 as proof that the pointer was filled.
        EXPECT_EQ(root->Copy(&none, COPY_PREPARE), 0);
        EXPECT_EQ(none, nullptr);
    }
}

// Values are appended in call order and count follows. In 7 IN (5, NULL, 7) the match wins over
// the unknown comparison with NULL, so the answer is 1 and not null.
TEST(PredicateNodes, AddValueGrowsTheListInOrder) {
    EXPR_REL_IN in;
    EXPECT_EQ(in.count, 0);
    EXPECT_EQ(in.value_cursor, -1);
    in.expr = expr_test::literal_value("7");
    for (const char* v : {"5", "null:int", "7"})
        in.AddValue(expr_test::literal_value(v));
    ASSERT_EQ(in.count, 3);
    EXPECT_EQ(in.param[2].type, PARAM::Type_Any);
    EXPECT_EQ(text_of(&in), "7 IN (5, NULL, 7)");
    EXPECT_EQ(eval_fresh(&in), "int:1");
    // This constructor creates two typed slots at once, without values in them; the second
    // argument is the NOT flag.
    EXPR_REL_IN sized(2, true);
    EXPECT_EQ(sized.count, 2);
    EXPECT_EQ(sized.param[1].type, PARAM::Type_Any);
    EXPECT_TRUE(sized.not_flag);
}

// Given an operator that is not a NOT, Negate must return null and leave the stack as it was, so
// that the caller goes on building normally.
TEST(PredicateNodes, NegateOnlyAnswersNot) {
    ExprStack stack = stack_of("1 2 = 3 1 5 BETWEEN");
    ExprPtr neg = expr_test::literal_value("1");
    EXPECT_EQ(stack.back()->Negate(stack, neg.get()), nullptr);
    EXPECT_EQ(stack.size(), 7u);
    // Cuts the seven entries down to "1 2 =", which puts the comparison on top in place of the
    // BETWEEN.
    stack.resize(3);
    EXPECT_EQ(stack.back()->Negate(stack, neg.get()), nullptr);
    EXPECT_EQ(stack.size(), 3u);
}

TEST(PredicateNodes, EachExecutionAnswersForItsOwnParameters) {
    // Constant operands and a placeholder: the answer of one execution is not kept for the next.
    for (const char* text : {"'a' ?1 =", "3 1 ?1 BETWEEN", "2 1 ?1 IN:2", "?1 ISNULL"}) {
        SCOPED_TRACE(text);
        ExprPtr root = tree(text);
        expr_test::ParamStmt stmt;
        // The two values are chosen so that the answers differ. For 2 IN (1, ?1) the parameter 2
        // gives 1 and the null then gives null; for 'a' = ?1 the answer goes from 1 to 0.
        stmt.params.push_back(expr_test::literal_value(text[0] == '\'' ? "'a'" : "2"));
        root->Reset(&stmt);
        ASSERT_EQ(root->Eval(), 0);
        // Kept as text, because the second evaluation may reuse the object that Result() points
        // to.
        std::string first = canonical(root->Result());
        stmt.params[0] = expr_test::literal_value(text[0] == '\'' ? "'b'" : "null:int");
        // Changing the statement's list has no effect on the tree until Reset fetches the value
        // again, so this must come before the second Eval.
        root->Reset(&stmt);
        ASSERT_EQ(root->Eval(), 0);
        EXPECT_NE(canonical(root->Result()), first);
    }
}

// A stored column whose row value the test loads, as the access paths do.
class IntColumn : public FIELD_VALUE {
  public:
    IntColumn() {
        FieldInfo info(1);
        set_int_info(&info);
        info.SetName("x");
        SetInfo(info);
    }
    // Puts a row value into the column: PrepareResult first provides the object, which is then set
    // to null or given the int.
    void Load(int v, bool null) {
        VAL_ENTRY* r = PrepareResult();
        if (null)
            r->SetNull();
        else
            VAL_ENTRY::SetResult(&result, FldType_Int, v);
        // Set last, when the result already holds the row's value. Before the first Load the IS
        // NULL node is expected to answer null.
        value_loaded = true;
    }
};

// Before a row is loaded nobody can say whether the column is null, so both IS NULL and IS NOT
// NULL answer null instead of 0 or 1.
TEST(PredicateNodes, IsNullOfAColumnNotLoadedIsUnknown) {
    for (bool not_flag : {false, true}) {
        SCOPED_TRACE(not_flag);
        // The stack and later the tree own the column. The raw pointer is kept to load rows and is
        // valid while root lives.
        auto* col = new IntColumn();
        ExprStack stack;
        stack.emplace_back(col);
        stack.push_back(std::make_unique<EXPR_UNARY_ISNULL>(not_flag));
        ExprPtr root = EXPR::BuildExpr(stack);
        ASSERT_NE(root, nullptr);
        root->Reset(nullptr);
        ASSERT_EQ(root->Eval(), 0);
        EXPECT_EQ(canonical(root->Result()), "null:int");
        col->Load(0, true);
        // Evaluated again without a Reset, so the node must look at the newly loaded row and not
        // keep its previous answer.
        ASSERT_EQ(root->Eval(), 0);
        EXPECT_EQ(canonical(root->Result()), not_flag ? "int:0" : "int:1");
        col->Load(4, false);
        ASSERT_EQ(root->Eval(), 0);
        EXPECT_EQ(canonical(root->Result()), not_flag ? "int:1" : "int:0");
        EXPECT_EQ(text_of(root.get()), not_flag ? "x:4 IS NOT NULL" : "x:4 IS NULL");
    }
}

TEST(PredicateNodes, OperatorRecords) {
    struct Want {
        uint16_t code;
        const char* text;
        // The complement denies the comparison, so < becomes >=. The mirrored code is for
        // exchanged operands, as a < b is the same as b > a; = and <> mirror to themselves.
        uint16_t complement, mirrored;
    } wants[] = {
        {Expr_REL_EQ, "=", Expr_REL_NE, Expr_REL_EQ}, {Expr_REL_NE, "<>", Expr_REL_EQ, Expr_REL_NE},
        {Expr_REL_LT, "<", Expr_REL_GE, Expr_REL_GT}, {Expr_REL_LE, "<=", Expr_REL_GT, Expr_REL_GE},
        {Expr_REL_GT, ">", Expr_REL_LE, Expr_REL_LT}, {Expr_REL_GE, ">=", Expr_REL_LT, Expr_REL_LE},
    };
    for (const Want& w : wants) {
        const RelOpInfo& r = rel_op_info(w.code);
        EXPECT_EQ(r.code, w.code);
        EXPECT_STREQ(r.text, w.text);
        EXPECT_EQ(r.complement, w.complement);
        EXPECT_EQ(r.mirrored, w.mirrored);
        // The factory must produce a node that reports the code it was asked for, otherwise a
        // folded NOT would turn into the wrong comparison.
        ExprPtr node = new_rel_node(w.code);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->ExprType(), w.code);
    }
}

using PredicateNodesDeathTest = ::testing::Test;

// Each statement runs in a child process that is expected to die, so the broken nodes do not
// affect the cases after it. The expected texts are regular expressions, hence the escaped
// brackets.
TEST_F(PredicateNodesDeathTest, BrokenTreesPanic) {
    // Tests one code below and one above the comparison codes, which run from Expr_REL_EQ to
    // Expr_REL_GE.
    EXPECT_DEATH(rel_op_info(Expr_REL_EQ - 1), "panic: invalid op-code");
    EXPECT_DEATH(rel_op_info(Expr_REL_GE + 1), "panic: invalid op-code");
    // A real NOT is needed to get this far, because Negate returns null for other operators before
    // it touches the stack.
    EXPECT_DEATH(
        {
            EXPR_REL_LT lt;
            ExprStack empty;
            ExprPtr n = expr_test::literal_value("1");
            auto* not_node = stack_of("NOT")[0].release();
            lt.Negate(empty, not_node);
        },
        "panic: stack.pop\\(\\)");
    EXPECT_DEATH(
        {
            EXPR_REL_BETWEEN b;
            ExprStack empty;
            ExprStack nots = stack_of("NOT");
            b.Negate(empty, nots[0].get());
        },
        "panic: new_expr");
    EXPECT_DEATH(
        {
            EXPR_REL_EQ eq;
            FieldInfo info;
            eq.DeriveInfo(&info);
        },
        "panic: Left\\(\\)");
    EXPECT_DEATH(
        {
            EXPR_REL_EQ eq;
            expr_test::dump_length(&eq);
        },
        "panic: Left\\(\\)");
    EXPECT_DEATH(
        {
            EXPR_REL_IN in;
            in.AddValue(nullptr);
        },
        "panic: nval");
    EXPECT_DEATH(
        {
            EXPR_REL_BETWEEN b;
            expr_test::dump_length(&b);
        },
        "panic: Expr\\(\\)");
    // One step further than the case before: the tested expression is now present, so the panic
    // moves on to the first missing bound.
    EXPECT_DEATH(
        {
            EXPR_REL_BETWEEN b;
            b.expr = expr_test::literal_value("1");
            expr_test::dump_length(&b);
        },
        "panic: Param\\(0\\)");
    // The list has one slot but no value in it, which is different from an empty list: "3 IN:0" is
    // a valid tree.
    EXPECT_DEATH(
        {
            EXPR_REL_IN in(1);
            in.expr = expr_test::literal_value("1");
            expr_test::dump_length(&in);
        },
        "panic: Param\\(idx\\)");
    EXPECT_DEATH(
        {
            EXPR_UNARY_ISNULL isnull;
            FieldInfo info;
            isnull.DeriveInfo(&info);
        },
        "panic: expr");
    // BETWEEN needs three operands and the stack offers just one, so building must stop instead of
    // returning a partly filled node.
    EXPECT_DEATH(
        {
            ExprStack stack = stack_of("1 BETWEEN");
            EXPR::BuildExpr(stack);
        },
        "panic: nparam");
}

} // namespace
