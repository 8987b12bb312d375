// The aggregate nodes as tree nodes: texts, building from the parser's stack with its trace,
// copies, the aggregate list and the DISTINCT operand, the restart states, and the panics of
// broken invariants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/trace_capture.h"
#include "expr/aggregates/calc_executor.h"
#include "expr/expr_arith.h"
#include "expr/harness/literal.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::TypedColumn;

FieldInfo int_info() {
    FieldInfo info;
    set_int_info(&info);
    return info;
}

// Dump runs twice: with a null buffer it only adds up the length, then it writes for real. The
// buffer is filled with 0x7f and is one byte longer than measured, and the two lengths must agree,
// so measuring and writing can't drift apart. The text is cut at the written length and doesn't
// depend on a terminator.
std::string text_of(EXPR* node) {
    int measured = 0;
    node->Dump(nullptr, &measured);
    std::string buf(static_cast<size_t>(measured) + 1, '\x7f');
    int written = 0;
    node->Dump(buf.data(), &written);
    EXPECT_EQ(measured, written);
    return buf.substr(0, static_cast<size_t>(written));
}

// Builds an aggregate over an Int column, the common starting point of these tests. The column
// pointer is handed out only on request; the caller gets ownership of the node alone.
ExprPtr aggregate(uint16_t code, bool distinct, TypedColumn** column = nullptr) {
    FieldInfo info = int_info();
    TypedColumn* col = nullptr;
    ExprPtr node = expr_test::make_aggregate(code, &info, distinct, &col);
    if (column)
        *column = col;
    return node;
}

TEST(AggregateNodes, Texts) {
    struct Case {
        uint16_t code;
        bool distinct;
        const char* operand; // a literal, or null for the column $0
        const char* want;
    };
    // DISTINCT shows up in the text of COUNT but not of MAX or SUM, although their flag is set
    // here too. The star stands for the Int literal 0 alone: 0.0 prints as COUNT(0), and 1 and
    // NULL print as themselves.
    const Case cases[] = {
        {Expr_CALC_AVG, false, nullptr, "AVG($0)"},
        {Expr_CALC_MIN, false, nullptr, "MIN($0)"},
        {Expr_CALC_MAX, true, nullptr, "MAX($0)"},
        {Expr_CALC_SUM, true, nullptr, "SUM($0)"},
        {Expr_CALC_COUNT, false, nullptr, "COUNT($0)"},
        {Expr_CALC_COUNT, true, nullptr, "COUNT(DISTINCT $0)"},
        {Expr_CALC_COUNT, false, "0", "COUNT(*)"},
        {Expr_CALC_COUNT, false, "1", "COUNT(1)"},
        {Expr_CALC_COUNT, false, "0.0", "COUNT(0)"},
        {Expr_CALC_COUNT, false, "null:int", "COUNT(NULL)"},
    };
    for (const Case& c : cases) {
        ExprPtr node = aggregate(c.code, c.distinct);
        // Replacing the operand destroys the column that the helper put there, so a column pointer
        // taken earlier must not be used after this.
        if (c.operand != nullptr)
            static_cast<EXPR_UNARY*>(node.get())->expr = expr_test::literal_value(c.operand);
        EXPECT_EQ(text_of(node.get()), c.want);
    }
}

TEST(AggregateNodes, BuildFromStackWithTrace) {
    struct Case {
        // A factory function instead of a node, because the stack takes ownership of what is
        // pushed and each case needs a fresh object.
        ExprPtr (*make)();
        const char* name;
    };
    const Case cases[] = {
        {[] { return ExprPtr(new EXPR_CALC_AVG()); }, "EXPR_CALC_AVG"},
        {[] { return ExprPtr(new EXPR_CALC_MIN()); }, "EXPR_CALC_MIN"},
        {[] { return ExprPtr(new EXPR_CALC_MAX()); }, "EXPR_CALC_MAX"},
        {[] { return ExprPtr(new EXPR_CALC_SUM()); }, "EXPR_CALC_SUM"},
        {[] { return ExprPtr(new EXPR_CALC_COUNT()); }, "EXPR_CALC_COUNT"},
    };
    for (const Case& c : cases) {
        ExprStack stack;
        // The stack is in postfix order: the operand goes in first and the aggregate last.
        // BuildExpr starts from the top, so the aggregate becomes the root and takes the literal
        // below it as its operand.
        stack.push_back(expr_test::literal_value("7"));
        stack.push_back(c.make());
        engine_test::TraceCapture trace("Y3");
        ExprPtr root = EXPR::BuildExpr(stack);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(stack.empty());
        // The trace numbers the nodes by depth, root first, and indents the operand one space
        // further. Each line carries the capture's prefix, so a change in the order of building
        // shows up here.
        EXPECT_EQ(trace.text(), std::string("Y3: EXPR::BuildExpr()\nY3:   1) ") + c.name +
                                    "\nY3:   2)  INT_VAL_ENTRY(7)\n");
        EXPECT_NE(static_cast<EXPR_UNARY*>(root.get())->expr, nullptr);
    }
}

TEST(AggregateNodes, CopyKeepsClassOperandAndDistinct) {
    for (uint16_t code : {Expr_CALC_AVG, Expr_CALC_MIN, Expr_CALC_MAX, Expr_CALC_SUM, Expr_CALC_COUNT}) {
        for (bool distinct : {false, true}) {
            for (uint32_t mode : {COPY_FULL, COPY_REF}) {
                ExprPtr node = aggregate(code, distinct);
                auto* calc = static_cast<EXPR_UNARY_CALC*>(node.get());
                // State that a copy does not take along.
                calc->calc_count = 9;
                calc->calc_state = 2;
                // A result is planted so that the null result in the copy proves it was left
                // behind, not that there was nothing to copy.
                ASSERT_EQ(SetupINT_VAL(&calc->result, 4), 0);
                ExprPtr copy;
                ASSERT_EQ(node->Copy(&copy, mode), 0);
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(copy->ExprType(), code);
                auto* c = static_cast<EXPR_UNARY_CALC*>(copy.get());
                EXPECT_EQ(c->distinct, distinct);
                EXPECT_EQ(c->calc_count, 0);
                EXPECT_EQ(c->calc_state, 0);
                EXPECT_EQ(c->result, nullptr);
                ASSERT_NE(c->expr, nullptr);
                // The operand must be a second object with the same text. Sharing one operand
                // between two owning nodes would destroy it twice.
                EXPECT_NE(c->expr.get(), calc->expr.get());
                EXPECT_EQ(text_of(copy.get()), text_of(node.get()));
            }
        }
    }
    ExprPtr node = aggregate(Expr_CALC_SUM, true);
    ExprPtr untouched;
    // COPY_PREPARE reports success and still makes no node, so a caller can't take status 0 as
    // proof that the target was filled.
    EXPECT_EQ(node->Copy(&untouched, COPY_PREPARE), 0);
    EXPECT_EQ(untouched, nullptr);
}

TEST(AggregateNodes, CalcListAndDistinctOperand) {
    // SUM($0) + COUNT(DISTINCT $0): both listed in tree order.
    auto add = std::make_unique<EXPR_BINARY_ADD>();
    ExprPtr sum = aggregate(Expr_CALC_SUM, false);
    ExprPtr count = aggregate(Expr_CALC_COUNT, true);
    // Raw pointers are taken before the moves below, which leave sum and count empty while the
    // nodes live on inside the addition.
    EXPR* sum_node = sum.get();
    EXPR* count_node = count.get();
    EXPR* count_operand = static_cast<EXPR_UNARY*>(count_node)->expr.get();
    add->left = std::move(sum);
    add->right = std::move(count);
    std::vector<EXPR_UNARY_CALC*> list;
    add->SetupCalcList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], sum_node);
    EXPECT_EQ(list[1], count_node);

    // The operand of an aggregate is not searched.
    ExprPtr outer = aggregate(Expr_CALC_MAX, false);
    static_cast<EXPR_UNARY*>(outer.get())->expr = aggregate(Expr_CALC_MIN, false);
    list.clear();
    // Only the outer MAX is listed, although its operand MIN is an aggregate as well. The list was
    // cleared first so that the size counts this call alone.
    outer->SetupCalcList(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], outer.get());

    // DISTINCT gives the operand; otherwise the operand's own answer.
    EXPECT_EQ(count_node->DistinctCalcExpr(), count_operand);
    EXPECT_EQ(sum_node->DistinctCalcExpr(), nullptr);
    ExprPtr wrapped = aggregate(Expr_CALC_AVG, false);
    // The inner node is released and handed to the AVG on the next line, so the raw pointer stays
    // usable for the check. AVG has no DISTINCT and passes the question on to its operand; the
    // inner SUM has it and answers with its own column.
    EXPR* inner = aggregate(Expr_CALC_SUM, true).release();
    static_cast<EXPR_UNARY*>(wrapped.get())->expr.reset(inner);
    EXPECT_EQ(wrapped->DistinctCalcExpr(), static_cast<EXPR_UNARY*>(inner)->expr.get());
    EXPECT_FALSE(sum_node->IsConstExpr());
    EXPECT_FALSE(sum_node->IsResultConst());
}

TEST(AggregateNodes, RestartStates) {
    struct Case {
        bool distinct;
        bool combine;
        int state;
        bool done;
        bool distinct_count;
    };
    // A restart for combining puts a plain node in state 1, ready to read partial states. A
    // DISTINCT node stays in state 0 with distinct_count set, since it goes on accumulating.
    // Without combining both are in state 0, and only the plain node starts with the row marked
    // done.
    const Case cases[] = {
        {false, true, 1, false, false},
        {true, true, 0, false, true},
        {false, false, 0, true, false},
        {true, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distinct) + " " + std::to_string(c.combine));
        ExprPtr node = aggregate(Expr_CALC_SUM, c.distinct);
        auto* calc = static_cast<EXPR_CALC_SUM*>(node.get());
        FieldInfo info;
        // After Info the node holds an intermediate value. Without that, the later check couldn't
        // tell a value dropped by the restart from one that was never made.
        ASSERT_EQ(node->Info(&info), 0);
        ASSERT_NE(calc->ires, nullptr);
        calc->calc_count = 3;
        node->ResetCalc(c.combine);
        EXPECT_EQ(calc->calc_state, c.state);
        EXPECT_EQ(calc->calc_done, c.done);
        EXPECT_EQ(calc->distinct_count, c.distinct_count);
        EXPECT_EQ(calc->calc_count, 0);
        // Accumulating drops the intermediate value; combining keeps it for the first record.
        EXPECT_EQ(calc->ires == nullptr, c.state == 0);
        ASSERT_NE(calc->result, nullptr);
        node->ClearCalcDone();
        EXPECT_FALSE(calc->calc_done);
    }
    // Reset: no intermediate value, an untyped NULL result, the row marked done.
    ExprPtr node = aggregate(Expr_CALC_AVG, false);
    auto* avg = static_cast<EXPR_CALC_AVG*>(node.get());
    FieldInfo info;
    ASSERT_EQ(node->Info(&info), 0);
    avg->calc_count = 4;
    // With the result removed, the non-null result found below must have been made by Reset
    // itself.
    avg->result.reset();
    node->Reset(nullptr);
    EXPECT_EQ(avg->ires1, nullptr);
    ASSERT_NE(avg->result, nullptr);
    EXPECT_EQ(avg->result->ValType(), FldType_Invalid);
    EXPECT_TRUE(avg->calc_done);
    EXPECT_EQ(avg->calc_count, 0);
}

// Before any row SUM shows 0 and the others NULL; a forced type applies.
TEST(AggregateNodes, ResultBeforeAnyRow) {
    struct Case {
        uint16_t code;
        FieldType forced;
        const char* want;
    };
    const Case cases[] = {
        {Expr_CALC_SUM, FldType_Invalid, "int:0"},       {Expr_CALC_AVG, FldType_Invalid, "null:int"},
        {Expr_CALC_MIN, FldType_Double, "null:double"},  {Expr_CALC_COUNT, FldType_Invalid, "int:0"},
        {Expr_CALC_COUNT, FldType_String, "string:'0'"},
    };
    for (const Case& c : cases) {
        ExprPtr node = aggregate(c.code, false);
        if (c.forced != FldType_Invalid) {
            ASSERT_TRUE(node->SetInfo(c.forced, 12, nullptr));
        }
        // Reset comes before Info, so the stored result is still an untyped NULL at that point.
        // Result must then deliver a value of the derived or forced type, such as the string '0'
        // for a COUNT forced to String.
        node->Reset(nullptr);
        FieldInfo info;
        ASSERT_EQ(node->Info(&info), 0);
        EXPECT_EQ(expr_test::canonical(node->Result()), c.want) << expr_code_name(c.code);
    }
}

using AggregateNodesDeath = ::testing::Test;

TEST(AggregateNodesDeath, BrokenInvariantsPanic) {
    // The threadsafe style runs the test binary again for each death test instead of only forking,
    // so threads already running in this process can't disturb the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // These nodes are made directly and have no operand, which each of the three calls needs. The
    // expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            EXPR_CALC_SUM sum;
            sum.IsConstExpr();
        },
        "Expr\\(\\)");
    EXPECT_DEATH(
        {
            EXPR_CALC_COUNT count;
            int n = 0;
            count.Dump(nullptr, &n);
        },
        "Expr\\(\\)");
    EXPECT_DEATH(
        {
            EXPR_CALC_MAX max;
            max.DistinctCalcExpr();
        },
        "Expr\\(\\)");
    // Combining before the group's first record was read: no intermediate value.
    for (uint16_t code : {Expr_CALC_SUM, Expr_CALC_AVG}) {
        // Info is never called, so no intermediate value exists when Apply wants to combine. The
        // pattern may match anywhere in the output, so for AVG it is the longer ires1 that pins
        // down the field; plain ires would match both names.
        EXPECT_DEATH(
            {
                ExprPtr node = aggregate(code, false);
                auto* calc = static_cast<EXPR_UNARY_CALC*>(node.get());
                calc->ResetCalc(true);
                ValPtr v = expr_test::literal_value("3");
                calc->Apply(v.get());
            },
            code == Expr_CALC_AVG ? "ires1" : "ires");
    }
}

} // namespace
