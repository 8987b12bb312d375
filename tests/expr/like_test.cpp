// LIKE and NOT LIKE: matching with the default, a named and no escape byte, NULLs, patterns given
// as parameters (refused at evaluation when bound to a non-string), derivation, the pattern text
// for the access paths, texts, copies and the panics of a broken parser stack.
#include <gtest/gtest.h>

#include <string>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/harness/literal.h"
#include "expr/harness/tree_text.h"
#include "expr/predicates/like.h"
#include "expr/support/engine_doubles.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::built_tree;
using expr_test::canonical;
using expr_test::eval_fresh;
using expr_test::stack_of;
using expr_test::text_of;

struct MatchCase {
    const char* stack;
    const char* want;
};

const MatchCase kMatchCases[] = {
    {"'a_c' 'a\\_c' LIKE", "int:1"},
    {"'abc' 'a\\_c' LIKE", "int:0"},
    {"'a' 'a%' LIKE", "int:1"},
    {"'abc' 'a%' LIKE", "int:1"},
    {"'ba' 'a%' LIKE", "int:0"},
    {"'abc' '%c' LIKE", "int:1"},
    {"'' '_' LIKE", "int:0"},
    {"'x' '_' LIKE", "int:1"},
    {"'abc' 'A%' LIKE", "int:0"},
    {"'' '%' LIKE", "int:1"},
    {"'' '' LIKE", "int:1"},
    {"'ab ' 'ab' LIKE", "int:0"},
    {"'a50%b' 'a%\\%b' LIKE", "int:1"},
    {"'a%xb' 'a%\\%b' LIKE", "int:0"},
    // A named escape byte; the backslash is then an ordinary byte.
    {"'a_c' 'a#_c' LIKE:#", "int:1"},
    {"'abc' 'a#_c' LIKE:#", "int:0"},
    {"'a\\c' 'a\\c' LIKE:#", "int:1"},
    // No escape byte: the backslash is literal and '_' stays a wildcard.
    {"'a\\xc' 'a\\_c' LIKE:0", "int:1"},
    // NOT LIKE negates; NULL stays NULL, for the subject and for the pattern.
    {"'abc' 'a%' NOTLIKE", "int:0"},
    {"'abc' 'b%' NOTLIKE", "int:1"},
    {"null:string 'a%' LIKE", "null:int"},
    {"null:string 'a%' NOTLIKE", "null:int"},
    {"'abc' null:string LIKE", "null:int"},
    // NOT folds into the flag.
    {"'abc' 'a%' LIKE NOT", "int:0"},
    {"'abc' 'a%' NOTLIKE NOT", "int:1"},
    // A pattern that is no string is refused when evaluated.
    {"'abc' 5 LIKE", "status 48 LIKE operator requires string argument"},
    {"5 'a%' LIKE", "status 48 string argument required"},
};

TEST(Like, Matching) {
    for (const MatchCase& c : kMatchCases) {
        SCOPED_TRACE(c.stack);
        ExprPtr root = built_tree(c.stack);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(eval_fresh(root.get()), c.want);
    }
}

TEST(Like, Texts) {
    EXPECT_EQ(text_of(built_tree("'abc' 'a%' LIKE").get()), "'abc' LIKE 'a%' ESCAPE '\\'");
    EXPECT_EQ(text_of(built_tree("'abc' 'a%' LIKE NOT").get()), "'abc' NOT LIKE 'a%' ESCAPE '\\'");
    EXPECT_EQ(text_of(built_tree("'abc' 'a#%' NOTLIKE:#").get()), "'abc' NOT LIKE 'a#%' ESCAPE '#'");
    EXPECT_EQ(text_of(built_tree("'abc' 'a%' LIKE:0").get()), "'abc' LIKE 'a%'");
}

TEST(Like, BuildPopsPatternThenSubject) {
    engine_test::TraceCapture trace("Y3");
    ExprPtr root = built_tree("'ab' 'cd' & 'a%' LIKE");
    EXPECT_EQ(trace.text(), "Y3: EXPR::BuildExpr()\nY3:   1) EXPR_REL_LIKE\nY3:   2)  EXPR_BINARY_CAT\n"
                            "Y3:   3)   STRING_VAL_ENTRY(\"cd\")\nY3:   3)   STRING_VAL_ENTRY(\"ab\")\n");
    EXPECT_EQ(text_of(root.get()), "('ab' & 'cd') LIKE 'a%' ESCAPE '\\'");
}

// A LIKE node over subject with a placeholder pattern (number 1) bound to a copy of bound, or
// unbound when bound is empty.
std::unique_ptr<EXPR_REL_LIKE> like_param(const std::string& subject, const std::string& bound) {
    auto like = std::make_unique<EXPR_REL_LIKE>();
    like->expr = expr_test::literal_value(subject);
    EXPECT_EQ(SetupPARAM_VAL(&like->pattern), 0);
    auto* p = static_cast<PARAM_VAL_ENTRY*>(like->pattern.get());
    p->SetParamNo(1);
    if (!bound.empty()) {
        EXPECT_EQ(expr_test::literal_value(bound)->AssignTo(&p->bound, FldType_Invalid), 0);
    }
    return like;
}

TEST(Like, PatternAsParameter) {
    auto like = like_param("'abc'", "'a%'");
    FieldInfo info;
    ASSERT_EQ(like->Info(&info), 0) << q_info;
    EXPECT_EQ(info.type, FldType_Int);
    EXPECT_EQ(info.display_width, 11);
    EXPECT_STREQ(like->PatternText(), "a%");
    EXPECT_EQ(eval_fresh(like.get()), "int:1");

    // The copy holds its own placeholder of the same number, bound to its own value.
    ExprPtr copy;
    ASSERT_EQ(like->Copy(&copy, COPY_FULL), 0);
    auto* c = static_cast<EXPR_REL_LIKE*>(copy.get());
    ASSERT_NE(c->pattern, nullptr);
    ASSERT_NE(c->pattern.get(), like->pattern.get());
    EXPECT_EQ(static_cast<PARAM_VAL_ENTRY*>(c->pattern.get())->param_no, 1);
    EXPECT_STREQ(c->PatternText(), "a%");
    EXPECT_EQ(c->escape, '\\');
    EXPECT_EQ(eval_fresh(copy.get()), "int:1");

    // Bound to an Int, the derivation lets it pass but the evaluation refuses it.
    auto number = like_param("'abc'", "5");
    ASSERT_EQ(number->Info(&info), 0);
    EXPECT_EQ(number->PatternText(), nullptr);
    EXPECT_EQ(eval_fresh(number.get()), "status 48 LIKE operator requires string argument");
    auto unbound = like_param("'abc'", "");
    EXPECT_EQ(eval_fresh(unbound.get()), "status 48 LIKE operator requires string argument");
}

TEST(Like, ResetBindsThePatternForEachExecution) {
    auto like = like_param("'abc'", "");
    expr_test::ParamStmt stmt;
    stmt.params.push_back(expr_test::literal_value("'a%'"));
    like->Reset(&stmt);
    ASSERT_EQ(like->Eval(), 0);
    EXPECT_EQ(canonical(like->Result()), "int:1");
    // The next execution binds another pattern; the constant subject does not keep the old answer.
    stmt.params[0] = expr_test::literal_value("'b%'");
    like->Reset(&stmt);
    ASSERT_EQ(like->Eval(), 0);
    EXPECT_EQ(canonical(like->Result()), "int:0");
    stmt.params[0] = expr_test::literal_value("5");
    like->Reset(&stmt);
    q_info[0] = '\0';
    EXPECT_EQ(like->Eval(), Q_INVEXPR);
    EXPECT_STREQ(q_info, "LIKE operator requires string argument");
}

TEST(Like, Derivation) {
    struct Case {
        const char* stack;
        const char* error; // null: Int
    } cases[] = {
        {"'abc' 'a%' LIKE", nullptr},
        {"'abc' 5 LIKE", "LIKE operator requires string argument"},
        {"5 'a%' LIKE", "string argument required"},
        {"d:2024-01-01 'a%' LIKE", "string argument required"},
        {"1 'x' + 'a%' LIKE", "'+' operator requires numeric arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack);
        ExprPtr root = built_tree(c.stack);
        FieldInfo info;
        q_info[0] = '\0';
        int rc = root->Info(&info);
        if (c.error == nullptr) {
            ASSERT_EQ(rc, 0) << q_info;
            EXPECT_EQ(info.type, FldType_Int);
            EXPECT_EQ(info.storage_length, 4);
        } else {
            EXPECT_EQ(rc, Q_INVEXPR);
            EXPECT_STREQ(q_info, c.error);
        }
    }
}

TEST(Like, CopiesKeepFlagEscapeAndPattern) {
    for (const char* stack : {"'abc' 'a#%' NOTLIKE:#", "'abc' 'a%' LIKE", "'abc' 'a%' LIKE:0"}) {
        SCOPED_TRACE(stack);
        ExprPtr root = built_tree(stack);
        ExprPtr copy;
        ASSERT_EQ(root->Copy(&copy, COPY_REF), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ExprType(), Expr_REL_LIKE);
        EXPECT_EQ(text_of(copy.get()), text_of(root.get()));
        EXPECT_EQ(eval_fresh(copy.get()), eval_fresh(root.get()));
    }
}

TEST(Like, PatternTextOfAStringWithoutText) {
    EXPR_REL_LIKE like;
    ASSERT_EQ(SetupSTRING_VAL(&like.pattern), 0);
    EXPECT_STREQ(like.PatternText(), "");
}

using LikeDeathTest = ::testing::Test;

TEST_F(LikeDeathTest, BrokenStacksPanic) {
    EXPECT_DEATH(
        {
            ExprStack stack = stack_of("'abc' LIKE");
            EXPR::BuildExpr(stack);
        },
        "panic: nexpr");
    EXPECT_DEATH(
        {
            ExprStack stack = stack_of("'abc' 'a' 'b' & LIKE");
            EXPR::BuildExpr(stack);
        },
        "panic: nexpr->ExprType\\(\\) == Expr_VAL");
    EXPECT_DEATH(
        {
            EXPR_REL_LIKE like;
            like.PatternText();
        },
        "panic: pattern");
    EXPECT_DEATH(
        {
            EXPR_REL_LIKE like;
            like.expr = expr_test::literal_value("'a'");
            expr_test::dump_length(&like);
        },
        "panic: pattern");
}

} // namespace
