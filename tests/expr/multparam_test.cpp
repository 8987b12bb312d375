// The function base: slot types against every value type at derivation and evaluation, unbound
// and bound placeholders, the comparison mode's widening and literal retry, evaluation stopping at
// the first failing slot, copies and the build of slots from the node stack.
#include <gtest/gtest.h>

#include <string>

#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/dump_text.h"
#include "expr/expr_multparam.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/test_nodes.h"
#include "expr/values/val_setup.h"

namespace {

// A function node of n slots of one type that counts nothing itself; its text lists arguments.
class TestFunc : public EXPR_UNARY_MULTPARAM {
  public:
    // The slots get their type here but no expression; SetParam or a build from the stack has to
    // fill them before evaluation. The expression kind is only borrowed, as nothing in this class
    // negates.
    TestFunc(int n, int32_t type) : EXPR_UNARY_MULTPARAM(Expr_UNARY_NEG, n) {
        for (int i = 0; i < n; i++)
            SetParamType(i, type);
    }
    // Type_Any is only a filler for the new node's slots: CopySlots has to bring over the real
    // types along with the arguments, which BuildCopyAndWalks checks on slot 1. With COPY_PREPARE
    // no node is created here.
    int Copy(ExprPtr* out, uint32_t mode) override {
        if (mode != COPY_PREPARE)
            out->reset(new TestFunc(count, PARAM::Type_Any));
        return CopySlots(out, mode);
    }
    EXPR* BuildExprItem(ExprStack& stack) override { return BuildSlots(stack, "TEST_FUNC"); }
    // 1 when a slot holds NULL, after the checks of the base.
    int Apply(VAL_ENTRY* val) override {
        // A failed check in the base returns first, so the NULL question is asked only about slots
        // that were accepted.
        if (int rc = EXPR_UNARY_MULTPARAM::Apply(val))
            return rc;
        return SetValue(AnyParamNull() ? 1 : 0);
    }
    // Writes the operand first and then the slots in index order, so operand 1 with slots 2 and 3
    // reads F(1, 2, 3). The operand and every slot must be set.
    void Dump(char* buffer, int* length) override {
        dump_append(buffer, length, "F(");
        expr->Dump(buffer, length);
        for (int i = 0; i < count; i++) {
            dump_append(buffer, length, ", ");
            Param(i)->Dump(buffer, length);
        }
        dump_append(buffer, length, ")");
    }
};

// EXPECT is used because ASSERT cannot return from a function that yields a value; a text that
// fails to parse marks the test as failed but lets it run on.
ValPtr val(const std::string& text) {
    ValPtr v;
    std::string err;
    EXPECT_TRUE(expr_test::parse_literal(text, &v, &err)) << err;
    return v;
}

ExprPtr lit(const std::string& text) {
    return val(text);
}

std::string dump(EXPR* e) {
    return expr_test::dump_text_of(e);
}

// A function of one slot of the given type over the argument literal.
std::unique_ptr<TestFunc> func1(int32_t type, const std::string& arg) {
    // The operand is the int literal 1 for every case, which is why derivation reports FldType_Int
    // whatever the slot holds.
    auto f = std::make_unique<TestFunc>(1, type);
    f->expr = lit("1");
    f->SetParam(0, lit(arg));
    return f;
}

struct SlotCase {
    int32_t type;
    const char* arg;
    const char* error; // null: accepted
};

const SlotCase kSlotCases[] = {
    {PARAM::Type_Any, "'x'", nullptr},
    {PARAM::Type_String, "'x'", nullptr},
    {PARAM::Type_String, "1", "string argument required"},
    {PARAM::Type_Numeric, "1", nullptr},
    {PARAM::Type_Numeric, "2.5", nullptr},
    {PARAM::Type_Numeric, "d:2020-01-01", nullptr},
    {PARAM::Type_Numeric, "t#5", nullptr},
    {PARAM::Type_Numeric, "ts#5", nullptr},
    {PARAM::Type_Numeric, "'abc'", "numeric argument required"},
    {PARAM::Type_Int, "2", nullptr},
    {PARAM::Type_Int, "2.0", "integer argument required"},
    {PARAM::Type_Double, "2", "numeric argument required"},
    {PARAM::Type_Double, "2.0", nullptr},
    {PARAM::Type_Date, "d:2020-01-01", nullptr},
    {PARAM::Type_Date, "ts#5", "date argument required"},
    {PARAM::Type_Time, "t#5", nullptr},
    {PARAM::Type_Time, "1", "time argument required"},
    {PARAM::Type_Timestamp, "ts#5", nullptr},
    {PARAM::Type_Timestamp, "d:2020-01-01", "timestamp argument required"},
    {42, "'x'", nullptr}, // an unknown type is tested as String
    {42, "1", "string argument required"},
};

TEST(MultParam, SlotTypesAtEvaluation) {
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.arg);
        auto f = func1(c.type, c.arg);
        // q_info outlives each row, so it is cleared to keep an earlier row's message from passing
        // for this one's.
        q_info[0] = '\0';
        int rc = f->EvalParam();
        if (c.error == nullptr) {
            EXPECT_EQ(rc, 0) << q_info;
        } else {
            EXPECT_EQ(rc, Q_INVEXPR);
            EXPECT_STREQ(q_info, c.error);
        }
    }
}

TEST(MultParam, SlotTypesAtDerivation) {
    // The same table drives derivation, so both paths must accept the same arguments and refuse
    // the others with the same text.
    for (const SlotCase& c : kSlotCases) {
        if (c.type == PARAM::Type_Any)
            continue; // the comparison mode has its own test
        SCOPED_TRACE(std::to_string(c.type) + " " + c.arg);
        auto f = func1(c.type, c.arg);
        FieldInfo info;
        q_info[0] = '\0';
        int rc = f->Info(&info);
        if (c.error == nullptr) {
            EXPECT_EQ(rc, 0) << q_info;
            EXPECT_EQ(info.type, FldType_Int); // the operand's type
        } else {
            EXPECT_EQ(rc, Q_INVEXPR);
            EXPECT_STREQ(q_info, c.error);
        }
    }
}

TEST(MultParam, NullOfTheRightTypePassesAndIsSeen) {
    // The NULL carries the string type, so it passes the type check; AnyParamNull is asked after
    // EvalParam has evaluated the slot.
    auto f = func1(PARAM::Type_String, "null:string");
    EXPECT_EQ(f->EvalParam(), 0);
    EXPECT_TRUE(f->AnyParamNull());
    auto g = func1(PARAM::Type_String, "'x'");
    EXPECT_EQ(g->EvalParam(), 0);
    EXPECT_FALSE(g->AnyParamNull());
}

TEST(MultParam, BoundPlaceholderIsCheckedByItsValue) {
    auto f = std::make_unique<TestFunc>(1, PARAM::Type_Int);
    f->expr = lit("1");
    ValPtr p;
    ASSERT_EQ(SetupPARAM_VAL(&p), 0);
    // The raw pointer is taken before the node moves into the slot, so that a value can still be
    // bound afterwards.
    auto* placeholder = static_cast<PARAM_VAL_ENTRY*>(p.get());
    f->SetParam(0, std::move(p));
    ValPtr bound = val("2.5");
    bound->AssignTo(&placeholder->bound, FldType_Invalid);
    EXPECT_EQ(f->EvalParam(), Q_INVEXPR);
    EXPECT_STREQ(q_info, "integer argument required");
    // ParamValue looks through the placeholder: the type seen is that of the bound 2.5, not of the
    // placeholder.
    EXPECT_EQ(f->ParamValue(0)->ValType(), FldType_Double);
}

TEST(MultParam, EvaluationStopsAtTheFirstFailingSlot) {
    auto f = std::make_unique<TestFunc>(3, PARAM::Type_Int);
    f->expr = lit("1");
    // The function owns the columns once they are set; the raw pointers remain to read their
    // evaluation counters.
    auto* first = new expr_test::TestColumn(1);
    auto* third = new expr_test::TestColumn(3);
    ValPtr one = val("1");
    first->Load(one.get());
    third->Load(one.get());
    f->SetParam(0, ExprPtr(first));
    f->SetParam(1, lit("'bad'"));
    f->SetParam(2, ExprPtr(third));
    EXPECT_EQ(f->EvalParam(), Q_INVEXPR);
    EXPECT_STREQ(q_info, "integer argument required");
    EXPECT_EQ(first->evals, 1);
    // The string in slot 1 fails the Int check, so slot 0 was evaluated once and slot 2 must not
    // be touched.
    EXPECT_EQ(third->evals, 0);
}

struct CompareCase {
    std::vector<const char*> args; // operand, then the slots
    FieldType type;
    const char* error;
};

// An int beside a double widens the result to Double. A string among numbers is retried as a
// number: '7' gives Int, whereas 'x' cannot be read and clashes. The retry also reaches the
// operand, as '5' shows, but strings alone stay String.
const CompareCase kCompareCases[] = {
    {{"1", "2", "3"}, FldType_Int, nullptr},
    {{"1", "2", "2.5"}, FldType_Double, nullptr},
    {{"1", "2", "'x'"}, FldType_Invalid, "argument type clash"},
    {{"1", "2", "'7'"}, FldType_Int, nullptr},
    {{"'5'", "2", "3"}, FldType_Int, nullptr},
    {{"'a'", "'b'", "'c'"}, FldType_String, nullptr},
};

TEST(MultParam, ComparisonModeWidensAndRetries) {
    for (const CompareCase& c : kCompareCases) {
        // Reads args[1] and args[2], so a row needs an operand and at least two slots.
        SCOPED_TRACE(c.args[1] + std::string(" ") + c.args[2]);
        // The first entry is the operand, so three entries make two slots, and entry i goes to
        // slot i - 1.
        auto f = std::make_unique<TestFunc>(static_cast<int>(c.args.size()) - 1, PARAM::Type_Any);
        f->expr = lit(c.args[0]);
        for (size_t i = 1; i < c.args.size(); i++)
            f->SetParam(static_cast<int32_t>(i - 1), lit(c.args[i]));
        FieldInfo info;
        q_info[0] = '\0';
        int rc = f->Info(&info);
        if (c.error == nullptr) {
            EXPECT_EQ(rc, 0) << q_info;
            EXPECT_EQ(info.type, c.type);
        } else {
            EXPECT_EQ(rc, Q_INVEXPR);
            EXPECT_STREQ(q_info, c.error);
        }
    }
}

TEST(MultParam, BuildCopyAndWalks) {
    TestFunc zero(0, PARAM::Type_Int);
    // With no slots there is no slot array either, so param must not be dereferenced when count is
    // 0.
    EXPECT_EQ(zero.param, nullptr);

    // Postfix order: the operand, then the slots, then the function on top. The build takes
    // entries from the top, so the trace shows 3, 2, 1 while the finished text reads 1, 2, 3.
    ExprStack stack;
    stack.push_back(lit("1"));
    stack.push_back(lit("2"));
    stack.push_back(lit("3"));
    stack.push_back(std::make_unique<TestFunc>(2, PARAM::Type_Int));
    engine_test::TraceCapture trace("Y3");
    ExprPtr root = EXPR::BuildExpr(stack);
    EXPECT_EQ(trace.text(), "Y3: EXPR::BuildExpr()\nY3:   1) TEST_FUNC\nY3:   2)  INT_VAL_ENTRY(3)\n"
                            "Y3:   2)  INT_VAL_ENTRY(2)\nY3:   2)  INT_VAL_ENTRY(1)\n");
    EXPECT_EQ(dump(root.get()), "F(1, 2, 3)");
    EXPECT_TRUE(root->IsConstExpr());
    EXPECT_FALSE(root->HasFieldRef());

    ExprPtr copy;
    ASSERT_EQ(root->Copy(&copy, COPY_FULL), 0);
    auto* c = static_cast<TestFunc*>(copy.get());
    EXPECT_EQ(dump(c), "F(1, 2, 3)");
    EXPECT_EQ(c->param[1].type, PARAM::Type_Int);
    ASSERT_EQ(copy->Eval(), 0);
    // Neither slot of the copy holds NULL, so Apply yields 0.
    EXPECT_EQ(expr_test::canonical(copy->Result()), "int:0");
}

using MultParamDeathTest = ::testing::Test;

TEST(MultParamDeathTest, BrokenSlotsPanic) {
    EXPECT_DEATH(TestFunc(-1, PARAM::Type_Int), "count >= 0");
    EXPECT_DEATH(TestFunc(1, PARAM::Type_Invalid), "ptype != PARAM::Type_Invalid");
    EXPECT_DEATH(
        {
            TestFunc f(1, PARAM::Type_Int);
            f.Param(1);
        },
        "idx < count");
    // The slot has a type but no expression, which evaluation treats as a broken tree and not as a
    // NULL argument.
    EXPECT_DEATH(
        {
            TestFunc f(1, PARAM::Type_Int);
            f.EvalParam();
        },
        "param\\[idx\\].expr");
    EXPECT_DEATH(
        {
            TestFunc f(1, PARAM::Type_Int);
            f.SetParam(0, nullptr);
        },
        "pparam");
    // The function needs three entries below it, two slots and an operand, but finds only one
    // literal, so the build runs out while filling slots.
    EXPECT_DEATH(
        {
            ExprStack stack;
            stack.push_back(lit("1"));
            stack.push_back(std::make_unique<TestFunc>(2, PARAM::Type_Int));
            EXPR::BuildExpr(stack);
        },
        "nparam");
}

} // namespace
