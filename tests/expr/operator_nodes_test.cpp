// The operator nodes: result-type derivation (with the literal retry and the refusals), forced
// types, building from a postfix stack with NOT folding and its trace, texts, and the panics of
// malformed stacks. Evaluation over rows is in the case tables operators.txt and logic.txt.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/build_trace.h"
#include "expr/expr_arith.h"
#include "expr/expr_logical.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"
#include "expr/harness/tree_text.h"
#include "expr/values/val_entry.h"

namespace {

using expr_test::canonical;
using expr_test::stack_of;
using expr_test::text_of;
using expr_test::tree;

struct DeriveCase {
    const char* expr;
    std::vector<std::string> params;
    FieldType type;    // wanted type, or FldType_Invalid with error
    int width;         // display width (-1: not checked)
    int storage;       // storage length (-1: not checked)
    const char* error; // wanted info text of a Q_INVEXPR failure
    const char* after; // the tree's text after derivation ("" not checked)
};

const DeriveCase kDeriveCases[] = {
    {"1 2 +", {}, FldType_Int, -1, -1, nullptr, "(1 + 2)"},
    {"1 0.5 *", {}, FldType_Double, -1, -1, nullptr, ""},
    {"1 '2' +", {}, FldType_Int, -1, -1, nullptr, "(1 + 2)"},
    {"1 '2,5' +", {}, FldType_Double, -1, -1, nullptr, "(1 + 2.5)"},
    {"1 'abc' +", {}, FldType_Invalid, -1, -1, "'+' operator requires numeric arguments", "(1 + 'abc')"},
    {"'a' 2 *", {}, FldType_Invalid, -1, -1, "'*' operator requires numeric arguments", ""},
    {"'a' 2 -", {}, FldType_Invalid, -1, -1, "'-' operator requires numeric arguments", ""},
    {"'a' 2 /", {}, FldType_Invalid, -1, -1, "'/' operator requires numeric arguments", ""},
    {"'ab' 'cde' &", {}, FldType_String, 5, 6, nullptr, "('ab' & 'cde')"},
    {"1 'x' &", {}, FldType_Invalid, -1, -1, "'&' operator requires string arguments", ""},
    {"'abc' u-", {}, FldType_String, -1, -1, nullptr, "-'abc'"},
    {"1 0 AND", {}, FldType_Int, 11, 4, nullptr, ""},
    {"'1' 1 AND", {}, FldType_Int, 11, 4, nullptr, "(1 AND 1)"},
    {"1.5 1 AND", {}, FldType_Invalid, -1, -1, "'AND' operator requires integer arguments", ""},
    {"1.5 1 OR", {}, FldType_Invalid, -1, -1, "'OR' operator requires integer arguments", ""},
    {"1.5 1 XOR", {}, FldType_Invalid, -1, -1, "'XOR' operator requires integer arguments", ""},
    {"0.5 NOT", {}, FldType_Int, 11, 4, nullptr, "NOT 0.5"},
    {"d:2020-01-01 NOT", {}, FldType_Int, 11, 4, nullptr, ""},
    {"'x' NOT", {}, FldType_Invalid, -1, -1, "NOT operator requires numeric argument", ""},
    // Placeholders: unbound ones are left alone by the literal conversion; a bound one converts.
    {"?1 ?2 +", {}, FldType_Invalid, -1, -1, "'+' operator requires numeric arguments", ""},
    {"?1 1 +", {"'7'"}, FldType_Int, -1, -1, nullptr, ""},
    {"?1 ?2 &", {}, FldType_Param, -1, -1, nullptr, ""},
    {"?1 1 AND", {}, FldType_Int, 11, 4, nullptr, ""},
    {"?1 ?2 AND", {}, FldType_Invalid, -1, -1, "'AND' operator requires integer arguments", ""},
    {"?1 NOT", {}, FldType_Int, 11, 4, nullptr, ""},
};

TEST(OperatorNodes, DerivationTable) {
    for (const DeriveCase& c : kDeriveCases) {
        SCOPED_TRACE(c.expr);
        ExprPtr root = tree(c.expr, c.params);
        ASSERT_NE(root, nullptr);
        FieldInfo info;
        q_info[0] = '\0';
        int rc = root->Info(&info);
        if (c.error != nullptr) {
            EXPECT_EQ(rc, Q_INVEXPR);
            EXPECT_STREQ(q_info, c.error);
        } else {
            ASSERT_EQ(rc, 0) << q_info;
            EXPECT_EQ(info.type, c.type);
            if (c.width >= 0) {
                EXPECT_EQ(info.display_width, c.width);
            }
            if (c.storage >= 0) {
                EXPECT_EQ(info.storage_length, c.storage);
            }
        }
        if (c.after[0] != '\0') {
            EXPECT_EQ(text_of(root.get()), c.after);
        }
    }
}

TEST(OperatorNodes, ForcedTypes) {
    ExprPtr mul = tree("3 2 *");
    FieldInfo info;
    ASSERT_TRUE(mul->SetInfo(FldType_Double, 0, nullptr));
    ASSERT_EQ(mul->Info(&info), 0);
    EXPECT_EQ(info.type, FldType_Double);
    ASSERT_EQ(mul->Eval(), 0);
    EXPECT_EQ(canonical(mul->Result()), canonical(tree("6.0")->Result()));

    // A concatenation never takes a non-string type, and keeps a forced string size.
    ExprPtr cat = tree("'a' 'b' &");
    EXPECT_FALSE(cat->SetInfo(FldType_Int, 0, nullptr));
    EXPECT_TRUE(cat->SetInfo(FldType_String, 10, nullptr));
    ASSERT_EQ(cat->Info(&info), 0);
    EXPECT_EQ(info.type, FldType_String);
    EXPECT_EQ(info.storage_length, 10);

    // Logical nodes report their Int whatever is asked.
    EXPECT_FALSE(tree("1 1 AND")->SetInfo(FldType_Double, 0, nullptr));
    EXPECT_FALSE(tree("1 NOT")->SetInfo(FldType_Double, 0, nullptr));
}

TEST(OperatorNodes, CopiesKeepClassAndOperands) {
    for (const char* text :
         {"1 2 +", "1 2 -", "1 2 *", "1 2 /", "'a' 'b' &", "1 u-", "1 0 AND", "1 0 OR", "1 0 XOR", "1 NOT"}) {
        ExprPtr root = tree(text);
        ExprPtr copy;
        ASSERT_EQ(root->Copy(&copy, COPY_FULL), 0) << text;
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->ExprType(), root->ExprType()) << text;
        EXPECT_EQ(text_of(copy.get()), text_of(root.get())) << text;
    }
}

struct BuildCase {
    const char* stack;
    const char* text;  // the built tree's text
    const char* trace; // the build trace lines, "|" between lines
};

const BuildCase kBuildCases[] = {
    {"1 2 3 * +", "(1 + (2 * 3))",
     "EXPR::BuildExpr()|  1) EXPR_BINARY_ADD|  2)  EXPR_BINARY_MUL|  3)   INT_VAL_ENTRY(3)|"
     "  3)   INT_VAL_ENTRY(2)|  2)  INT_VAL_ENTRY(1)"},
    {"'a' 'b' & u-", "-('a' & 'b')",
     "EXPR::BuildExpr()|  1) EXPR_UNARY_NEG|  2)  EXPR_BINARY_CAT|  3)   STRING_VAL_ENTRY(\"b\")|"
     "  3)   STRING_VAL_ENTRY(\"a\")"},
    {"1 0 AND 1 OR 0 XOR", "(((1 AND 0) OR 1) XOR 0)", nullptr},
    {"1 4 - 2 /", "((1 - 4) / 2)", nullptr},
    {"5 NOT", "NOT 5", "EXPR::BuildExpr()|  1) EXPR_UNARY_NOT|  2)  INT_VAL_ENTRY(5)"},
    {"5 NOT NOT", "5", "EXPR::BuildExpr()|  1) INT_VAL_ENTRY(5)"},
    {"5 NOT NOT NOT", "NOT 5", nullptr},
    {"5 NOT NOT NOT NOT", "5", nullptr},
    {"5 NOT NOT NOT NOT NOT", "NOT 5", nullptr},
    {"1 0 AND NOT", "NOT (1 AND 0)", nullptr},
    {"1 0 AND NOT NOT", "(1 AND 0)", nullptr},
    {"1 NOT 0 NOT NOT OR", "(NOT 1 OR 0)", nullptr},
};

TEST(OperatorNodes, BuildFromStack) {
    for (const BuildCase& c : kBuildCases)
        expr_test::expect_built(c.stack, c.text, c.trace);
}

struct BoundCase {
    const char* stack;
    int max_depth;
    int depth;        // reported
    const char* text; // the built tree's text; null when the bound refuses it
};

// The bound counts levels as the walks recurse: a folded NOT is none, LIKE's pattern belongs to
// its node. A refused build frees what it built and what it left on the stack (the leak checker
// of the sanitizer build sees both).
const BoundCase kBoundCases[] = {
    {"1", 1, 1, "1"},
    {"1 2 3 * +", 3, 3, "(1 + (2 * 3))"},
    {"1 2 3 * +", 2, 3, nullptr},
    {"1 2 + 3 * 4 - 5 /", 5, 5, "((((1 + 2) * 3) - 4) / 5)"},
    {"1 2 + 3 * 4 - 5 /", 4, 5, nullptr},
    {"5 NOT NOT 1 AND", 2, 2, "(5 AND 1)"},
    {"'abc' 'a%' LIKE:0", 2, 2, "'abc' LIKE 'a%'"},
    {"'abc' 'a%' LIKE:0", 1, 2, nullptr},
    // The right operand meets the bound; the left one, a LIKE, is never taken off the stack.
    {"'abc' 'a%' LIKE:0 1 2 + 3 + AND", 3, 4, nullptr},
};

TEST(OperatorNodes, BuildStopsAtItsDepthBound) {
    for (const BoundCase& c : kBoundCases) {
        SCOPED_TRACE(c.stack);
        ExprStack stack = stack_of(c.stack);
        int depth = -1;
        ExprPtr root = EXPR::BuildExpr(stack, c.max_depth, &depth);
        EXPECT_TRUE(stack.empty());
        EXPECT_EQ(depth, c.depth);
        if (c.text == nullptr) {
            EXPECT_EQ(root, nullptr);
            continue;
        }
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(text_of(root.get()), c.text);
    }
    // The next build is unbounded again.
    ExprStack stack = stack_of("1 2 3 * +");
    int depth = 0;
    EXPECT_NE(EXPR::BuildExpr(stack, INT_MAX, &depth), nullptr);
    EXPECT_EQ(depth, 3);
}

TEST(OperatorNodes, ABoundedBuildOfAVeryLongChainRecursesNoDeeperThanItsBound) {
    // 200,000 additions: built without a bound, the build alone would need the stack of 200,000
    // levels.
    ExprStack stack;
    stack.push_back(tree("1"));
    for (int i = 0; i < 200000; ++i) {
        stack.push_back(tree("1"));
        stack.push_back(std::make_unique<EXPR_BINARY_ADD>());
    }
    int depth = 0;
    EXPECT_EQ(EXPR::BuildExpr(stack, 1000, &depth), nullptr);
    EXPECT_EQ(depth, 1001);
    EXPECT_TRUE(stack.empty());
}

TEST(OperatorNodes, EmptyStackBuildsNothing) {
    ExprStack stack;
    EXPECT_EQ(EXPR::BuildExpr(stack), nullptr);
}

TEST(OperatorNodes, TraceOffWritesNoLines) {
    ExprStack stack = stack_of("1 2 +");
    engine_test::TraceCapture trace("Y2");
    ExprPtr root = EXPR::BuildExpr(stack);
    EXPECT_EQ(trace.text(), "");
}

TEST(OperatorNodes, OrXorNotCannotOptimize) {
    engine_test::TraceCapture trace("O3");
    EXPECT_FALSE(tree("1 0 OR")->Optimize(nullptr, IdxHdl{2}));
    EXPECT_FALSE(tree("1 0 XOR")->Optimize(nullptr, IdxHdl{2}));
    EXPECT_FALSE(tree("1 NOT")->Optimize(nullptr, IdxHdl{3}));
    EXPECT_EQ(trace.text(), "O3: EXPR_COND_OR::Optimize(occ_idx=2) --> cannot optimize\n"
                            "O3: EXPR_COND_XOR::Optimize(occ_idx=2) --> cannot optimize\n"
                            "O3: EXPR_UNARY_NOT::Optimize(occ_idx=3) --> cannot optimize\n");
}

TEST(OperatorNodes, TextOfLongValueMeasuresAsWritten) {
    std::string big(9000, 'x');
    ExprPtr root = tree("'" + big + "' 'y' &");
    EXPECT_EQ(text_of(root.get()), "('" + big + "' & 'y')");
}

using OperatorNodesDeathTest = ::testing::Test;

TEST(OperatorNodesDeathTest, MalformedStacksPanic) {
    struct Bad {
        const char* stack;
        const char* panic;
    };
    const Bad kBad[] = {
        {"1 2", "stack.empty\\(\\)"}, {"1 +", "nexpr"},         {"+", "nexpr"},           {"u-", "nexpr"},
        {"NOT", "next_expr"},         {"NOT NOT", "next_expr"}, {"NOT 1 +", "next_expr"},
    };
    for (const Bad& b : kBad) {
        EXPECT_DEATH(
            {
                ExprStack stack = stack_of(b.stack);
                EXPR::BuildExpr(stack);
            },
            b.panic)
            << b.stack;
    }
}

TEST(OperatorNodesDeathTest, TextWithoutOperandPanics) {
    EXPECT_DEATH(
        {
            EXPR_BINARY_ADD add;
            int n = 0;
            add.Dump(nullptr, &n);
        },
        "Left\\(\\)");
    EXPECT_DEATH(
        {
            EXPR_UNARY_NOT n;
            int len = 0;
            n.Dump(nullptr, &len);
        },
        "Expr\\(\\)");
}

} // namespace
