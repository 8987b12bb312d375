// The evaluation protocol of the composite nodes (constants once, columns per row), copies, the
// operand ownership and the root rewrite, with small test nodes.
#include <gtest/gtest.h>

#include "engine/util/qstatus.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::canonical;
using expr_test::TestBinary;
using expr_test::TestColumn;
using expr_test::TestUnary;

// Int arithmetic for the tests of this file (the value arithmetic has its own tables).
int op_plus(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string&) {
    int32_t a = 0, b = 0;
    // A failing GetInt returns its code before SetValue is reached, so the node gets no result
    // from this call and the caller sees the operand's own code.
    if (int rc = l->GetInt(&a))
        return rc;
    if (int rc = r->GetInt(&b))
        return rc;
    return node.SetValue(a + b);
}

int op_times(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string&) {
    int32_t a = 0, b = 0;
    l->GetInt(&a);
    r->GetInt(&b);
    return node.SetValue(a * b);
}

int op_twice(EXPR& node, VAL_ENTRY* v, const std::string&) {
    int32_t a = 0;
    if (int rc = v->GetInt(&a))
        return rc;
    return node.SetValue(2 * a);
}

// Each row names a postfix word, gives its operand count and fills the function slot for that
// count: the fourth field for one operand, the fifth for two.
const expr_test::OpEntry kOps[] = {
    {"plus", 2, nullptr, nullptr, op_plus, FldType_Int},
    {"times", 2, nullptr, nullptr, op_times, FldType_Int},
    {"twice", 1, nullptr, op_twice, nullptr, FldType_Int},
};
// Static initialisation runs this before the first test, so build can already use the three words.
// The 3 is the length of kOps and has to change with it.
const expr_test::OpRegistration kProtocolRegistration(kOps, 3);

// The plain pointers in columns lead to the $n leaves inside the tree, with $1 at index 0, so they
// are usable only while root keeps the nodes alive.
struct Tree {
    ExprPtr root;
    std::vector<TestColumn*> columns;
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void.
// After a parse error the test is marked as failed, but the caller still goes on with whatever
// root holds.
Tree build(const std::string& text) {
    std::vector<std::string> tokens;
    std::string err;
    Tree t;
    EXPECT_TRUE(expr_test::tokenize(text, &tokens, &err)) << err;
    EXPECT_TRUE(expr_test::parse_postfix(tokens, {}, &t.root, &t.columns, &err)) << err;
    return t;
}

// Reads the result that is already there and does not call Eval, so the caller must evaluate
// first; without a result the node panics.
int32_t int_result(EXPR& e) {
    int32_t v = -1;
    EXPECT_EQ(e.Result()->GetInt(&v), 0);
    return v;
}

// The tree is times(plus(1, 2), $1): the left operand is constant and the right one changes with
// each row. The applies counters show how often each node ran its own function.
TEST(EvalProtocol, ConstantSubtreeOnceColumnSubtreeEveryRow) {
    Tree t = build("1 2 plus $1 times");
    auto* product = static_cast<TestBinary*>(t.root.get());
    auto* sum = static_cast<TestBinary*>(product->left.get());
    TestColumn* a = t.columns[0];
    EXPECT_TRUE(sum->IsConstExpr());
    EXPECT_FALSE(product->IsConstExpr());
    EXPECT_TRUE(product->HasFieldRef());
    EXPECT_FALSE(sum->HasFieldRef());
    int32_t rows[] = {4, 5, 6};
    for (int32_t row : rows) {
        ValPtr v;
        SetupINT_VAL(&v, row);
        // Load is what marks a new row. The constant side stays 3, so the rows 4, 5 and 6 give 12,
        // 15 and 18.
        a->Load(v.get());
        ASSERT_EQ(product->Eval(), 0);
        EXPECT_EQ(int_result(*product), 3 * row);
    }
    EXPECT_EQ(sum->applies, 1);
    EXPECT_EQ(product->applies, 3);
    EXPECT_EQ(a->evals, 3);
    // Without a new row nothing is evaluated again.
    ASSERT_EQ(product->Eval(), 0);
    // The fourth Eval had no Load before it, so the counter stays at 3.
    EXPECT_EQ(product->applies, 3);
    // IsResultConst speaks of the current state and is true once the loaded row has been
    // evaluated, while IsConstExpr stays false for the same node because of its column.
    EXPECT_TRUE(product->IsResultConst());
}

TEST(EvalProtocol, UnaryOverConstantOnceOverColumnPerRow) {
    Tree constant = build("21 twice");
    auto* c = static_cast<TestUnary*>(constant.root.get());
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(c->Eval(), 0);
    EXPECT_EQ(c->applies, 1);
    EXPECT_EQ(int_result(*c), 42);

    // Two nested nodes show that a new row reaches the root through every level: row 3 gives 6 in
    // the inner node and 12 in the outer one.
    Tree column = build("$1 twice twice");
    auto* outer = static_cast<TestUnary*>(column.root.get());
    auto* inner = static_cast<TestUnary*>(outer->expr.get());
    for (int32_t row = 1; row <= 3; row++) {
        ValPtr v;
        SetupINT_VAL(&v, row);
        column.columns[0]->Load(v.get());
        ASSERT_EQ(outer->Eval(), 0);
        EXPECT_EQ(int_result(*outer), 4 * row);
    }
    EXPECT_EQ(inner->applies, 3);
    EXPECT_EQ(outer->applies, 3);
}

TEST(EvalProtocol, OperandFailureIsHandedUpUnchanged) {
    // The tree is plus(plus('x', 1), 2). The inner op_plus fails when it reads 'x' as an integer,
    // and the outer node has to pass that code on.
    Tree t = build("'x' 1 plus 2 plus");
    // Emptied first, so that the text compared below can only come from this Eval.
    q_info[0] = '\0';
    EXPECT_EQ(t.root->Eval(), Q_INVEXPR);
    EXPECT_STREQ(q_info, "integer argument required");
    auto* outer = static_cast<TestBinary*>(t.root.get());
    // The outer node stops at its failed operand: its own function is not called and no result is
    // created for it.
    EXPECT_EQ(outer->applies, 0);
    EXPECT_EQ(outer->result, nullptr);
}

TEST(EvalProtocol, RecursiveAnswersOverOperands) {
    Tree t = build("$1 3 plus twice");
    EXPECT_TRUE(t.root->HasFieldRef());
    EXPECT_TRUE(t.root->NeedsFieldData()); // the column has no value yet
    EXPECT_FALSE(t.root->IsCorrelated());
    // A null handle is a case of its own and gets true, while the concrete handle below gets false
    // from the same tree.
    EXPECT_TRUE(t.root->RefersToOcc(nullptr));
    IdxHdl occ{0};
    EXPECT_FALSE(t.root->RefersToOcc(&occ));
    EXPECT_EQ(t.root->DistinctCalcExpr(), nullptr);
    std::vector<IdxHdl> occs;
    t.root->SetupOccList(occs);
    EXPECT_TRUE(occs.empty());
    FieldInfo info;
    ASSERT_EQ(t.root->Info(&info), 0);
    EXPECT_EQ(info.type, FldType_Int);
}

// Copies.

TEST(ExprCopy, FullCopyHasNoForcedTypeAndNoResult) {
    // The source gets a row, a forced type and a result before it is copied. Otherwise the empty
    // fields found in the copies would prove nothing, as they would have been empty in the source
    // too.
    Tree t = build("1 $1 plus twice");
    ValPtr v;
    SetupINT_VAL(&v, 4);
    t.columns[0]->Load(v.get());
    ASSERT_TRUE(t.root->SetInfo(FldType_Double, 0, nullptr));
    ASSERT_EQ(t.root->Eval(), 0);
    ASSERT_NE(t.root->result, nullptr);
    for (uint32_t mode : {COPY_FULL, COPY_REF}) {
        ExprPtr copy;
        ASSERT_EQ(t.root->Copy(&copy, mode), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->meta.info_type, 0);
        EXPECT_EQ(copy->meta.info_size, 0);
        EXPECT_EQ(copy->result, nullptr);
        EXPECT_EQ(copy->ExprType(), t.root->ExprType());
        auto* inner = static_cast<TestBinary*>(static_cast<TestUnary*>(copy.get())->expr.get());
        // The operand below the root is checked as well, since results must be left behind at
        // every level and not just at the top.
        EXPECT_EQ(inner->result, nullptr);
        char a[64], b[64];
        int la = 0, lb = 0;
        t.root->Dump(a, &la);
        copy->Dump(b, &lb);
        EXPECT_STREQ(a, b);
    }
}

// COPY_PREPARE reports success without building a node, so a caller must not expect out to be
// filled after it.
TEST(ExprCopy, PrepareCopyCreatesNothing) {
    Tree t = build("1 2 plus");
    ExprPtr out;
    EXPECT_EQ(t.root->Copy(&out, COPY_PREPARE), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(ExprCopy, FullCopyReplacesWhatTheTargetHeld) {
    Tree t = build("1 2 plus");
    ValPtr held;
    SetupINT_VAL(&held, 9);
    // release hands the value to out, which leaves a single owner. Copy then has to drop the 9 and
    // put the new tree in its place, which evaluates to 3.
    ExprPtr out(held.release()); // any node the target held before
    ASSERT_EQ(t.root->Copy(&out, COPY_FULL), 0);
    ASSERT_EQ(out->Eval(), 0);
    EXPECT_EQ(int_result(*out), 3);
}

// A leaf whose copy fails as an allocation would.
class FailingCopy : public TestColumn {
  public:
    // Keeps the same contract as the other nodes: preparing succeeds and leaves out alone, while a
    // real copy clears out, sets q_status and returns the same code.
    int Copy(ExprPtr* out, uint32_t mode) override {
        if (mode == COPY_PREPARE)
            return 0;
        out->reset();
        q_status = Q_NOMEMORY;
        return Q_NOMEMORY;
    }
};

TEST(ExprCopy, FailingOperandLeavesNoPartialTree) {
    Tree t = build("1 2 plus 3 plus");
    auto* outer = static_cast<TestBinary*>(t.root.get());
    // Only the right operand fails, so the left subtree 1 + 2 can be copied without trouble. The
    // null target below shows that such a half-built copy is not handed out.
    outer->SetRight(ExprPtr(new FailingCopy()));
    ExprPtr out;
    EXPECT_EQ(t.root->Copy(&out, COPY_FULL), Q_NOMEMORY);
    EXPECT_EQ(out, nullptr);

    Tree u = build("1 twice");
    static_cast<TestUnary*>(u.root.get())->expr.reset(new FailingCopy());
    EXPECT_EQ(u.root->Copy(&out, COPY_REF), Q_NOMEMORY);
    EXPECT_EQ(out, nullptr);
}

// The list includes nulls, a date without a date and the invalid value, because a copy has to keep
// these states too. Comparing the canonical text checks type and value together.
TEST(ExprCopy, LiteralOfEveryTypeCopiesToTheSameTypeAndValue) {
    for (const char* lit : {"5", "2.5", "'abc'", "d:2000-01-01", "t#3661", "ts#946729805", "null:int",
                            "nodate:date", "null:string", "invalid"}) {
        ValPtr v;
        std::string err;
        ASSERT_TRUE(expr_test::parse_literal(lit, &v, &err)) << err;
        ExprPtr copy;
        ASSERT_EQ(v->Copy(&copy, COPY_FULL), 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(canonical(static_cast<VAL_ENTRY*>(copy.get())), canonical(v.get())) << lit;
        ExprPtr untouched;
        EXPECT_EQ(v->Copy(&untouched, COPY_PREPARE), 0);
        EXPECT_EQ(untouched, nullptr);
    }
}

// Values and forced types.

TEST(ValueResult, ForcedTypeConvertsOnceIntoTheValuesOwnResult) {
    ValPtr v;
    SetupDOUBLE_VAL(&v, 2.5);
    // Without a forced type a value is its own result, so no second object is made.
    EXPECT_EQ(v->Result(), v.get());
    ASSERT_TRUE(v->SetInfo(FldType_Int, 0, nullptr));
    VAL_ENTRY* r = v->Result();
    ASSERT_NE(r, v.get());
    EXPECT_EQ(canonical(r), "int:2");
    static_cast<DOUBLE_VAL_ENTRY*>(v.get())->value = 7.5; // later changes are not carried over
    // The same pointer comes back, still holding int:2 from the 2.5 of the first call. Changing
    // value after that call therefore has no effect on the forced result.
    EXPECT_EQ(v->Result(), r);
    EXPECT_EQ(canonical(r), "int:2");

    ValPtr s;
    SetupSTRING_VAL(&s, "x");
    // SetInfo accepts this because no info is passed that would show the natural type. The clash
    // between string and int comes out in Info, and Result goes on returning the unconverted
    // string.
    ASSERT_TRUE(s->SetInfo(FldType_Int, 0, nullptr));
    FieldInfo info;
    EXPECT_EQ(s->Info(&info), Q_INVEXPR);
    EXPECT_STREQ(q_info, "string value cannot take the forced type");
    EXPECT_EQ(s->Result(), s.get());
}

// Operand ownership and the rewrite protocol.

class Replacing : public TestColumn {
  public:
    explicit Replacing(int32_t with) : with(with) {}
    // The returned node takes the place of this one in the tree, whether it stood at the root or
    // as an operand.
    ExprPtr Rewrite(EXPR*) override {
        ValPtr v;
        SetupINT_VAL(&v, with);
        return v;
    }
    int32_t with;
};

TEST(ExprRewrite, RootIsReplacedAndChildrenRewritten) {
    ExprPtr root(new Replacing(7));
    EXPR::RewriteRoot(&root);
    EXPECT_EQ(canonical(static_cast<VAL_ENTRY*>(root.get())), "int:7");

    Tree t = build("1 2 plus twice");
    auto* sum = static_cast<TestBinary*>(static_cast<TestUnary*>(t.root.get())->expr.get());
    sum->SetRight(ExprPtr(new Replacing(40)));
    // Only the right operand is replaced, so the root must remain the same object. With 40 in
    // place of 2 the sum is 41 and the root gives 82.
    EXPR* before = t.root.get();
    EXPR::RewriteRoot(&t.root);
    EXPECT_EQ(t.root.get(), before);
    ASSERT_EQ(t.root->Eval(), 0);
    EXPECT_EQ(int_result(*t.root), 82);

    // An empty root is allowed and stays empty; a null address for the root is a different case
    // and panics.
    ExprPtr none;
    EXPR::RewriteRoot(&none);
    EXPECT_EQ(none, nullptr);
}

TEST(ExprRewriteDeathTest, NullRootAddressPanics) {
    EXPECT_DEATH(EXPR::RewriteRoot(nullptr), "panic: root");
}

TEST(ExprBinaryDeathTest, MissingOperandsPanic) {
    TestBinary node;
    // EXPECT_DEATH runs its statement in a child process, so the node here still has no operands
    // when the next line runs.
    EXPECT_DEATH(node.SetLeft(nullptr), "panic: pleft");
    EXPECT_DEATH(node.SetRight(nullptr), "panic: pright");
    EXPECT_DEATH(node.Eval(), "panic: left");
    EXPECT_DEATH(node.IsResultConst(), "panic: left");
    EXPECT_DEATH(node.Result(), "panic: result");
    // With left in place the panic moves on to right, which shows that the operands are checked in
    // that order.
    node.SetLeft(ExprPtr(new TestColumn(1)));
    EXPECT_DEATH(node.Eval(), "panic: right");
    EXPECT_DEATH(node.HasFieldRef(), "panic: right");
}

TEST(ExprUnaryDeathTest, MissingOperandPanicsInEvalOnly) {
    TestUnary node;
    EXPECT_DEATH(node.Eval(), "panic: expr");
    EXPECT_DEATH(node.Result(), "panic: result");
    FieldInfo info;
    // The qualified call runs the EXPR_UNARY version itself, whatever TestUnary overrides. In the
    // next check both info and the operand are missing, and info is the one reported.
    EXPECT_DEATH(node.EXPR_UNARY::DeriveInfo(&info), "panic: expr");
    EXPECT_DEATH(node.EXPR_UNARY::DeriveInfo(nullptr), "panic: info");
    // These questions can be asked without an operand and have fixed answers, whereas the binary
    // node above panics in HasFieldRef.
    EXPECT_FALSE(node.HasFieldRef());
    EXPECT_TRUE(node.RefersToOcc(nullptr));
    EXPECT_FALSE(node.IsConstExpr());
}

} // namespace
