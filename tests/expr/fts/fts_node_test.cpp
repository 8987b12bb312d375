// The full-text condition node: its search texts for every join and negation, parameter
// arguments, the refusals (not a string, unbalanced parentheses), the constant value, copies,
// name parts, texts and the panics of a node without its argument.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/util/qstatus.h"
#include "expr/fts/expr_fts.h"
#include "expr/harness/literal.h"
#include "expr/subquery/subquery_support.h"
#include "expr/support/engine_doubles.h"
#include "expr/values/val_entry.h"
#include "support/trace_capture.h"

namespace {

using expr_test::literal_value;

// Tests the node behind MATCHES, which turns its argument into a parenthesised search text and
// gives a constant as its value in the row test. This helper builds a node from a literal, with
// the join and negation that the tree walk would otherwise set. BuildCondText() answers null on a
// refusal, and CondText() keeps the last text that was built. A parameter argument has no value
// until Reset() binds one from the statement, so the calls must come in that order.
std::unique_ptr<EXPR_FTS> fts(const char* argument, uint32_t condition = Expr_NONE, bool negated = false) {
    auto node = std::make_unique<EXPR_FTS>();
    node->SetArgument(literal_value(argument));
    node->condition = condition;
    node->negated = negated;
    return node;
}

// Maps a refusal to "<null>", so the tables can hold it as text and no std::string is made from a
// null pointer.
std::string cond_text(EXPR_FTS* node) {
    const char* t = node->BuildCondText();
    return t == nullptr ? "<null>" : t;
}

TEST(FtsNode, SearchTextsForEveryJoinAndNegation) {
    // The join comes first, then NOT, then the argument in parentheses. An empty or null String
    // still gives "()"; only the wrong type is refused.
    struct Case {
        const char* argument;
        uint32_t condition;
        bool negated;
        const char* text;
    } cases[] = {
        {"'abc'", Expr_NONE, false, "(abc)"},
        {"'abc'", Expr_NONE, true, "NOT (abc)"},
        {"'x y'", Expr_COND_AND, false, "AND (x y)"},
        {"'x'", Expr_COND_AND, true, "AND NOT (x)"},
        {"'y'", Expr_COND_OR, false, "OR (y)"},
        {"'y'", Expr_COND_OR, true, "OR NOT (y)"},
        {"'(a OR b) c'", Expr_NONE, false, "((a OR b) c)"},
        {"''", Expr_NONE, false, "()"},
        {"null:string", Expr_COND_OR, false, "OR ()"},
        {"12", Expr_NONE, false, "<null>"}, // not a String
    };
    for (const Case& c : cases) {
        auto node = fts(c.argument, c.condition, c.negated);
        EXPECT_EQ(cond_text(node.get()), c.text) << c.argument;
        if (node->CondText() != nullptr) {
            EXPECT_STREQ(node->CondText(), c.text);
        }
    }
}

TEST(FtsNode, UnbalancedParenthesesAreRefusedBeforeAnythingIsBuilt) {
    auto node = fts("'abc'");
    ASSERT_EQ(cond_text(node.get()), "(abc)");
    // Equal counts are not enough: 'x) OR (y' has one of each but closes before it opens, which
    // would end the node's own parenthesis early. '((a)' fails the other way, with one still open
    // at the end.
    for (const char* arg : {"'x) OR (y'", "'a)'", "'(a'", "')('", "'((a)'", "'a))(('"}) {
        node->SetArgument(literal_value(arg));
        // Cleared on each pass, so every refusal has to write the message itself.
        q_info[0] = '\0';
        EXPECT_EQ(node->BuildCondText(), nullptr) << arg;
        EXPECT_STREQ(q_info, "MATCHES argument has unbalanced parentheses");
        EXPECT_STREQ(node->CondText(), "(abc)"); // the last good text stays
    }
}

TEST(FtsNode, ParameterArgumentBuildsFromTheBoundValue) {
    expr_test::ParamStmt stmt;
    // Numbers count from 1: the first is a usable String, the second an Int, the third unbalanced,
    // and number 4 has no entry. The last three are refused alike.
    stmt.params.push_back(literal_value("'red OR blue'"));
    stmt.params.push_back(literal_value("7"));
    stmt.params.push_back(literal_value("'a) OR (b'"));
    struct Case {
        int param_no;
        const char* text;
    } cases[] = {{1, "AND (red OR blue)"}, {2, "<null>"}, {3, "<null>"}, {4, "<null>"}};
    for (const Case& c : cases) {
        EXPR_FTS node;
        auto param = std::make_unique<PARAM_VAL_ENTRY>();
        param->SetParamNo(c.param_no);
        node.SetArgument(std::move(param));
        node.condition = Expr_COND_AND;
        EXPECT_EQ(cond_text(&node), "<null>") << "unbound " << c.param_no;
        EXPECT_EQ(expr_test::dump_text(&node), "? MATCHES ?");
        // Binds the parameter; the same node refused to build a text just before.
        node.Reset(&stmt);
        EXPECT_EQ(cond_text(&node), c.text) << c.param_no;
    }
}

TEST(FtsNode, ConstantValueIsChosenOnce) {
    auto plain = fts("'abc'");
    ASSERT_EQ(plain->Eval(), 0);
    EXPECT_EQ(expr_test::canonical(plain->Result()), "int:1");
    auto under_not = fts("'abc'", Expr_NONE, true);
    EXPECT_FALSE(under_not->IsResultConst());
    // The value is 0 under NOT so that the NOT node above turns it into true for a row the
    // full-text access has already matched.
    ASSERT_EQ(under_not->Eval(), 0);
    EXPECT_EQ(expr_test::canonical(under_not->Result()), "int:0");
    EXPECT_TRUE(under_not->IsResultConst());
    // The first Eval() fixed the constant, so negated has to be set before it; a later change has
    // no effect on the result.
    under_not->negated = false;
    ASSERT_EQ(under_not->Eval(), 0);
    EXPECT_EQ(expr_test::canonical(under_not->Result()), "int:0");
    FieldInfo info;
    ASSERT_EQ(plain->Info(&info), 0);
    EXPECT_EQ(info.type, FldType_Int);
    EXPECT_EQ(info.display_width, 11);
    EXPECT_TRUE(plain->IsConstExpr());
    EXPECT_FALSE(plain->AcceptsResultType());
    EXPECT_FALSE(plain->IsCorrelated());
    EXPECT_FALSE(plain->HasFieldRef());
}

TEST(FtsNode, NamePartsTextsAndCopies) {
    auto node = fts("'abc'", Expr_COND_OR, true);
    node->SetOwner("own");
    // An empty name part counts as absent, and Table() returns null for it.
    node->SetTable("");
    node->SetName("title");
    EXPECT_STREQ(node->Owner(), "own");
    EXPECT_EQ(node->Table(), nullptr);
    EXPECT_STREQ(node->FldName(), "title");
    node->SetField({1, 2, 9});
    // Text and result are filled in before copying, so finding both null in the copy proves they
    // were left out.
    ASSERT_NE(node->BuildCondText(), nullptr);
    ASSERT_EQ(node->Eval(), 0);
    EXPECT_EQ(expr_test::dump_text(node.get()), "? MATCHES 'abc'");

    ExprPtr out;
    ASSERT_EQ(node->Copy(&out, COPY_FULL), 0);
    auto* copy = static_cast<EXPR_FTS*>(out.get());
    EXPECT_EQ(copy->Field().db_idx, 1);
    EXPECT_EQ(copy->Field().table_idx, 2);
    EXPECT_EQ(copy->Field().item_idx, 9);
    EXPECT_STREQ(copy->Owner(), "own");
    EXPECT_STREQ(copy->FldName(), "title");
    // The argument is duplicated, so the two nodes can be freed independently.
    EXPECT_NE(copy->Argument(), node->Argument());
    // Join and negation belong to a place in one tree and are not copied. The copy therefore
    // builds "(abc)" where the original had "OR NOT (abc)".
    EXPECT_EQ(copy->condition, Expr_NONE);
    EXPECT_FALSE(copy->negated);
    EXPECT_EQ(copy->CondText(), nullptr);
    EXPECT_EQ(copy->result, nullptr);
    EXPECT_EQ(cond_text(copy), "(abc)");
    ExprPtr none;
    EXPECT_EQ(node->Copy(&none, COPY_PREPARE), 0);
    EXPECT_EQ(none, nullptr);

    EXPR_FTS fresh;
    EXPECT_EQ(fresh.Field().db_idx, -1);
    EXPECT_EQ(fresh.Field().item_idx, -1);
    vrex_test::TraceCapture trace("Y3");
    ExprStack stack;
    // The node takes no operands from the stack, so an empty one is enough, and it returns itself.
    EXPECT_EQ(fresh.BuildExprItem(stack), &fresh);
    EXPECT_TRUE(trace.contains("EXPR_FTS"));
}

TEST(FtsNodeDeath, MissingArgumentAndBadJoinPanic) {
    EXPR_FTS node;
    EXPECT_DEATH(node.BuildCondText(), "argument");
    EXPECT_DEATH(node.Reset(nullptr), "argument");
    int length = 0;
    EXPECT_DEATH(node.Dump(nullptr, &length), "argument");
    EXPECT_DEATH(node.SetArgument(nullptr), "pargument");
    // Reading the value before Eval() has made one is a panic, not a null result.
    EXPECT_DEATH(node.Result(), "result");
    // XOR has no form in the search text, so a node joined that way must stop before building.
    auto xor_joined = fts("'a'", Expr_COND_XOR);
    EXPECT_DEATH(xor_joined->BuildCondText(), "condition == Expr_NONE");
}

} // namespace
