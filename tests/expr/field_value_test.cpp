// Column references: ownership by strong links and holders (weak links keeping a column alive),
// re-pointing, the alias chain, relabelling by SetExpr, the field-list merge, per-row conversion
// of a forced-type link, copies, texts, and a column inside a built and evaluated tree. The test
// build runs under AddressSanitizer, so a use after free or a leak fails it.
#include <gtest/gtest.h>

#include <string>

#include "engine/trace_capture.h"
#include "expr/expr_arith.h"
#include "expr/field_value.h"
#include "expr/harness/literal.h"
#include "expr/values/val_setup.h"

namespace {

// Exercises the lifetime and per-row state of columns that expression trees reach through
// FIELD_LINK nodes. Links own their column together, so the tests create columns with new and let
// the last link or holder delete them; g_deleted counts the deletions and is set to zero by each
// test that reads it. A row is simulated by loading a value into the column, evaluating the link
// or the root above it and reading the result. Later tests build whole trees from a node stack and
// check the invariants that panic.
int g_deleted = 0;

// A column that counts its deletions.
class Column : public FIELD_VALUE {
  public:
    // A String column borrows the standard info of Int and then overwrites type, width and storage
    // length. The name travels inside the info, so a column of FldType_Invalid, which skips
    // SetInfo(), gets neither.
    explicit Column(const char* name = nullptr, FieldType type = FldType_Int, FieldHdl hdl = {}) {
        FieldInfo info(1);
        info.type = type;
        set_standard_info(&info, type == FldType_String ? FldType_Int : type);
        if (type == FldType_String) {
            info.type = FldType_String;
            info.display_width = 8;
            info.storage_length = 9;
        }
        info.SetName(name);
        if (type != FldType_Invalid)
            SetInfo(info);
        SetFieldId(hdl);
        SetOccIdx(IdxHdl{0});
    }
    ~Column() override { g_deleted++; }

    // Loads a row's Int value as the access paths do.
    void LoadInt(int v, bool null = false) {
        VAL_ENTRY* r = PrepareResult();
        if (null)
            r->SetNull();
        else
            VAL_ENTRY::SetResult(&result, FldType_Int, v);
        // Set last, because PrepareResult() leaves the column unloaded: Texts shows 'QTY!5' after
        // it and 'QTY:5' after a load.
        value_loaded = true;
    }
};

// Runs Dump() twice, first without a buffer to measure and then to write. Both passes must report
// the same length, or a caller that sizes its buffer by the first would go wrong. The '\x7f'
// filling makes a byte that was counted but not written visible in the text.
std::string text(EXPR* node) {
    int n = 0;
    node->Dump(nullptr, &n);
    std::string buf(static_cast<size_t>(n) + 1, '\x7f');
    int w = 0;
    node->Dump(buf.data(), &w);
    EXPECT_EQ(n, w);
    return buf.substr(0, static_cast<size_t>(w));
}

TEST(FieldValue, LastStrongLinkDeletesTheColumn) {
    g_deleted = 0;
    auto* col = new Column("a");
    auto l1 = std::make_unique<FIELD_LINK>(col, Expr_FIELD_LINK);
    auto l2 = std::make_unique<FIELD_LINK>(col, Expr_FIELD_LINK);
    EXPECT_EQ(col->ref_count, 2);
    EXPECT_TRUE(col->IsLinked());
    l1.reset();
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(col->ref_count, 1);
    // Removing the first link leaves no gap: the remaining one is now at index 0.
    EXPECT_EQ(col->links[0], l2.get());
    l2.reset();
    EXPECT_EQ(g_deleted, 1);
}

TEST(FieldValue, RepointingTheOnlyLinkDeletesTheOldColumn) {
    g_deleted = 0;
    auto* a = new Column("a");
    auto* b = new Column("b");
    FIELD_LINK link(a, Expr_FIELD_LINK);
    link.link_evaluated = true;
    link.SetTarget(a); // the same target: nothing changes
    EXPECT_TRUE(link.link_evaluated);
    // The link held the only reference to a, so a is deleted during the call. The evaluated flag
    // described a's value and must not carry over to b.
    link.SetTarget(b);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(link.link, b);
    EXPECT_FALSE(link.link_evaluated);
    EXPECT_EQ(b->ref_count, 1);
}

TEST(FieldValue, WeakLinksOutliveTheHolder) {
    for (bool release_first : {true, false}) {
        SCOPED_TRACE(release_first);
        g_deleted = 0;
        auto* col = new Column("a");
        auto l1 = std::make_unique<FIELD_LINK>(col, Expr_FIELD_LINK);
        auto l2 = std::make_unique<FIELD_LINK>(col, Expr_FIELD_LINK);
        // Makes the existing links weak and registers one holder, which has to be matched by one
        // ReleaseUnlinked().
        col->WeakenLinks();
        EXPECT_TRUE(l1->weak_link && l2->weak_link);
        EXPECT_FALSE(col->IsLinked());
        // Adds a second holder even though the links are weak already, so two releases are needed
        // below. Weak links evidently still count as references, since the call panics on a column
        // without any.
        col->WeakenLinks();
        EXPECT_EQ(col->ref_unlinked, 2);
        // The column goes when both the holders and the weak links are gone, whichever goes last:
        // here the second link deletes it, in the other branch the second release.
        if (release_first) {
            col->ReleaseUnlinked();
            col->ReleaseUnlinked();
            // The holder is gone; the weak links still read a live (stale) value.
            EXPECT_EQ(g_deleted, 0);
            EXPECT_EQ(l1->Result()->ValType(), FldType_Int);
            l1.reset();
            EXPECT_EQ(g_deleted, 0);
            l2.reset();
            EXPECT_EQ(g_deleted, 1);
        } else {
            l1.reset();
            l2.reset();
            EXPECT_EQ(g_deleted, 0);
            col->ReleaseUnlinked();
            EXPECT_EQ(g_deleted, 0);
            col->ReleaseUnlinked();
            EXPECT_EQ(g_deleted, 1);
        }
    }
}

TEST(FieldValue, SetExprRelabelsColumnAndLinks) {
    auto* col = new Column("a");
    FIELD_LINK l1(col, Expr_FIELD_LINK);
    FIELD_LINK l2(col, Expr_FIELD_LINK);
    ValPtr seven;
    SetupINT_VAL(&seven, 7);
    // With false the column takes over the expression, hence release().
    // SharedExpressionIsEvaluatedAgainThroughEveryReference passes true for a tree that stays with
    // its owner.
    col->SetExpr(seven.release(), false);
    EXPECT_EQ(col->ExprType(), Expr_REF);
    EXPECT_EQ(l1.ExprType(), Expr_REF_LINK);
    EXPECT_EQ(l2.ExprType(), Expr_REF_LINK);
    EXPECT_EQ(text(&l1), "7");
    ASSERT_EQ(l1.Eval(), 0);
    EXPECT_EQ(expr_test::canonical(l1.Result()), "int:7");
    // Taking the expression away must also turn back the labels of links that already exist.
    col->SetExpr(nullptr, false);
    EXPECT_EQ(col->ExprType(), Expr_FIELD);
    EXPECT_EQ(l1.ExprType(), Expr_FIELD_LINK);
    EXPECT_EQ(l2.ExprType(), Expr_FIELD_LINK);
}

TEST(FieldValue, AliasChainReachesTheStoredColumn) {
    auto* stored = new Column("s");
    auto* mid = new FIELD_VALUE();
    // The chain is use -> alias -> mid -> stored, each step being a column whose expression is a
    // link to the next. Each column is owned by the link before it, so the end of use frees them
    // all.
    mid->SetExpr(new FIELD_LINK(stored, Expr_FIELD_LINK), false);
    auto* alias = new FIELD_VALUE();
    alias->SetExpr(new FIELD_LINK(mid, Expr_FIELD_LINK), false);
    FIELD_LINK use(alias, Expr_FIELD_LINK);
    EXPECT_EQ(FIELD_LINK::Target(&use), stored);
    // Setting the handle or index on the alias writes through to the stored column, and the
    // getters below return references into that column, not copies.
    alias->SetFieldId(FieldHdl{1, 2, 3, 4});
    alias->SetOccIdx(IdxHdl{5});
    EXPECT_EQ(stored->fld_hdl, (FieldHdl{1, 2, 3, 4}));
    EXPECT_EQ(stored->occ_idx, IdxHdl{5});
    EXPECT_EQ(&alias->FldInfo(), &stored->fld_info);
    EXPECT_EQ(&alias->FieldId(), &stored->fld_hdl);
    EXPECT_TRUE(FIELD_VALUE::SameField(alias, stored));
    // The text takes the name from the end of the chain; '!' marks a value not loaded for this
    // row.
    EXPECT_EQ(text(&use), "s!NULL");
}

TEST(FieldValue, FieldListMergesEqualColumns) {
    g_deleted = 0;
    // a = 1 AND a = 2 with the two a's created as two columns of one field: here a + a.
    auto* first = new Column("a", FldType_Int, FieldHdl{0, 1, 2, -1});
    auto* second = new Column("a", FldType_Int, FieldHdl{0, 1, 2, -1});
    auto* other = new Column("b", FldType_Int, FieldHdl{0, 1, 3, -1});
    EXPR_BINARY_ADD add;
    add.SetLeft(ExprPtr(new FIELD_LINK(first, Expr_FIELD_LINK)));
    auto inner = std::make_unique<EXPR_BINARY_ADD>();
    inner->SetLeft(ExprPtr(new FIELD_LINK(second, Expr_FIELD_LINK)));
    inner->SetRight(ExprPtr(new FIELD_LINK(other, Expr_FIELD_LINK)));
    add.SetRight(std::move(inner));
    std::vector<FIELD_VALUE*> list;
    // The walk meets first, second and other in that order. Since second names the same field as
    // first, its link is pointed at first, which then has two references, while second loses its
    // only link and is deleted. Nothing may use second after this call.
    add.SetupFieldList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], other);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(first->ref_count, 2);
}

TEST(FieldValue, ForcedTypeLinkConvertsOncePerRow) {
    auto* col = new Column("n");
    FIELD_LINK link(col, Expr_FIELD_LINK);
    ASSERT_TRUE(link.SetInfo(FldType_Double, 0, nullptr));
    link.Reset(nullptr);
    for (int v : {3, 4}) {
        // Loading stands for the next row, so the conversion made for the row before must not be
        // handed out again.
        col->LoadInt(v);
        ASSERT_EQ(link.Eval(), 0);
        VAL_ENTRY* got = link.Result();
        EXPECT_TRUE(link.link_converted);
        EXPECT_EQ(expr_test::canonical(got), "double:" + std::to_string(v));
        // A second read in the same row converts nothing more.
        static_cast<DOUBLE_VAL_ENTRY*>(got)->value = 99.0;
        // 99.0 serves as a marker: another conversion would put 3 or 4 back in its place.
        EXPECT_EQ(link.Result(), got);
        EXPECT_EQ(static_cast<DOUBLE_VAL_ENTRY*>(got)->value, 99.0);
    }
}

TEST(FieldValue, ResultConstOnlyAfterTheLinkEvaluatedThisRow) {
    auto* col = new Column("n");
    FIELD_LINK link(col, Expr_FIELD_LINK);
    link.Reset(nullptr);
    col->LoadInt(1);
    // The column is loaded, but the link has not been evaluated for this row, so its result cannot
    // be taken as settled yet.
    EXPECT_FALSE(link.IsResultConst());
    ASSERT_EQ(link.Eval(), 0);
    EXPECT_TRUE(link.IsResultConst());
    // Starting a new row on the column is enough to invalidate the link; no call on the link
    // itself is needed.
    col->PrepareResult();
    EXPECT_FALSE(link.IsResultConst());
    EXPECT_TRUE(link.NeedsFieldData());
}

// Two references to one column of a FROM subquery carry the column's one tree (s * 2): one
// evaluates it first on each row (a WHERE), and the other (s * 2 + 1 in the select list, or the
// value converted to a double) must still see the row's value, not the one before.
TEST(FieldValue, SharedExpressionIsEvaluatedAgainThroughEveryReference) {
    auto* s = new Column("s");
    // Stays owned by the test while three columns borrow it. It is declared before the links, so
    // it is destroyed after them and the columns they own.
    auto shared = std::make_unique<EXPR_BINARY_MUL>();
    shared->SetLeft(ExprPtr(new FIELD_LINK(s, Expr_FIELD_LINK)));
    ValPtr two;
    SetupINT_VAL(&two, 2);
    shared->SetRight(ExprPtr(two.release()));
    auto* first = new FIELD_VALUE();
    auto* second = new FIELD_VALUE();
    auto* third = new FIELD_VALUE();
    FIELD_LINK where(first, Expr_REF_LINK);
    EXPR_BINARY_ADD select;
    select.SetLeft(ExprPtr(new FIELD_LINK(second, Expr_REF_LINK)));
    ValPtr one;
    SetupINT_VAL(&one, 1);
    select.SetRight(ExprPtr(one.release()));
    FIELD_LINK converted(third, Expr_REF_LINK);
    for (FIELD_VALUE* ref : {first, second, third})
        ref->SetExpr(shared.get(), true);
    FieldInfo info;
    ASSERT_EQ(where.Info(&info), 0);
    ASSERT_EQ(select.Info(&info), 0);
    ASSERT_TRUE(converted.SetInfo(FldType_Double, 0, nullptr));
    for (EXPR* root :
         {static_cast<EXPR*>(&where), static_cast<EXPR*>(&select), static_cast<EXPR*>(&converted)})
        root->Reset(nullptr);
    for (int v : {3, 4, 5}) {
        s->LoadInt(v);
        ASSERT_EQ(where.Eval(), 0);
        EXPECT_EQ(expr_test::canonical(where.Result()), "int:" + std::to_string(2 * v));
        // The shared tree was just evaluated through where, but select must still report that it
        // needs evaluating. Otherwise, with v = 4, it would keep 7 from the row before instead of
        // 4 * 2 + 1 = 9.
        EXPECT_FALSE(select.IsResultConst()) << v;
        ASSERT_EQ(select.Eval(), 0);
        EXPECT_EQ(expr_test::canonical(select.Result()), "int:" + std::to_string(2 * v + 1));
        ASSERT_EQ(converted.Eval(), 0);
        EXPECT_EQ(expr_test::canonical(converted.Result()), "double:" + std::to_string(2 * v));
    }
}

TEST(FieldValue, CopiesShareOneNewColumnPerCopy) {
    g_deleted = 0;
    auto* col = new Column("a");
    // a + a + a
    EXPR_BINARY_ADD top;
    auto inner = std::make_unique<EXPR_BINARY_ADD>();
    inner->SetLeft(ExprPtr(new FIELD_LINK(col, Expr_FIELD_LINK)));
    inner->SetRight(ExprPtr(new FIELD_LINK(col, Expr_FIELD_LINK)));
    top.SetLeft(std::move(inner));
    top.SetRight(ExprPtr(new FIELD_LINK(col, Expr_FIELD_LINK)));

    ExprPtr none;
    // The preparing pass goes over the tree before the full copy. The full copy then leaves the
    // new column in col->copy, where all three links of the copied tree share it, so fresh ends
    // with three references and the original keeps its own three.
    ASSERT_EQ(top.Copy(&none, COPY_PREPARE), 0);
    ExprPtr full;
    ASSERT_EQ(top.Copy(&full, COPY_FULL), 0);
    ASSERT_NE(col->copy, nullptr);
    FIELD_VALUE* fresh = col->copy;
    EXPECT_NE(fresh, col);
    EXPECT_EQ(fresh->ref_count, 3);
    EXPECT_EQ(col->ref_count, 3);
    EXPECT_TRUE(FIELD_VALUE::SameField(fresh, col));
    EXPECT_STREQ(fresh->fld_info.name, "a");
    // The name is duplicated, so neither column depends on the other's memory.
    EXPECT_NE(fresh->fld_info.name, col->fld_info.name);

    ExprPtr ref;
    ASSERT_EQ(top.Copy(&ref, COPY_REF), 0);
    // A reference copy makes new links to the same column: 3 + 3 = 6, and back to 3 once it is
    // released.
    EXPECT_EQ(col->ref_count, 6);
    ref.reset();
    full.reset();
    EXPECT_EQ(g_deleted, 0); // the copy is a plain FIELD_VALUE; the original keeps its links
    EXPECT_EQ(col->ref_count, 3);
}

TEST(FieldValue, Texts) {
    FIELD_VALUE unnamed;
    EXPECT_EQ(text(&unnamed), "<field>");
    auto* qty = new Column("QTY");
    FIELD_LINK link(qty, Expr_FIELD_LINK);
    qty->LoadInt(5);
    EXPECT_EQ(text(&link), "QTY:5");
    // The old value stays readable after this, and the text changes only its mark from ':' to '!'.
    qty->PrepareResult();
    EXPECT_EQ(text(&link), "QTY!5");
    qty->LoadInt(0, true);
    EXPECT_EQ(text(&link), "QTY:NULL");
}

TEST(FieldValue, BuiltTreeEvaluatesRows) {
    auto* a = new Column("a");
    auto* b = new Column("b");
    // Postfix order: a 2 * b +. The trace below shows the tree being taken from the end of the
    // stack, root first and right operand before left.
    ExprStack stack;
    stack.emplace_back(a);
    ValPtr two;
    SetupINT_VAL(&two, 2);
    stack.push_back(std::move(two));
    stack.push_back(std::make_unique<EXPR_BINARY_MUL>());
    stack.emplace_back(b);
    stack.push_back(std::make_unique<EXPR_BINARY_ADD>());
    engine_test::TraceCapture trace("Y3");
    ExprPtr root = EXPR::BuildExpr(stack);
    EXPECT_EQ(trace.text(),
              "Y3: EXPR::BuildExpr()\nY3:   1) EXPR_BINARY_ADD\nY3:   2)  FIELD_VALUE(\"b\")\n"
              "Y3:   2)  EXPR_BINARY_MUL\nY3:   3)   INT_VAL_ENTRY(2)\nY3:   3)   FIELD_VALUE(\"a\")\n");
    ASSERT_NE(root, nullptr);
    // The tree holds a link in place of the pushed column, and that link is now its one owner.
    EXPECT_EQ(a->ref_count, 1);
    FieldInfo info;
    ASSERT_EQ(root->Info(&info), 0);
    EXPECT_EQ(info.type, FldType_Int);
    root->Reset(nullptr);
    struct Row {
        int a, b;
        bool anull;
        const char* want;
    };
    // Worked rows: 3 * 2 + 4 = 10; a null a makes the whole sum null; -1 * 2 + 1 = -1. The text
    // checked after the loop shows the values of this last row.
    for (const Row& r :
         {Row{3, 4, false, "int:10"}, Row{0, 4, true, "null:int"}, Row{-1, 1, false, "int:-1"}}) {
        a->LoadInt(r.a, r.anull);
        b->LoadInt(r.b);
        ASSERT_EQ(root->Eval(), 0);
        EXPECT_EQ(expr_test::canonical(root->Result()), r.want);
    }
    EXPECT_EQ(text(root.get()), "((a:-1 * 2) + b:1)");
}

TEST(FieldValue, SameObjectPushedTwiceGivesTwoLinks) {
    auto* a = new Column("a");
    ExprStack stack;
    stack.emplace_back(a);
    // Two owning slots now hold one pointer. BuildExpr() has to swap each for a link, since
    // destroying the slots as they are would delete the column twice.
    stack.emplace_back(a);
    stack.push_back(std::make_unique<EXPR_BINARY_ADD>());
    ExprPtr root = EXPR::BuildExpr(stack);
    EXPECT_EQ(a->ref_count, 2);
}

using FieldValueDeathTest = ::testing::Test;

TEST(FieldValueDeathTest, BrokenInvariantsPanic) {
    // The pattern is the name of the checked argument, so renaming it in the constructor breaks
    // this test.
    EXPECT_DEATH(FIELD_LINK(nullptr, Expr_FIELD_LINK), "plink");
    EXPECT_DEATH(
        {
            FIELD_VALUE col;
            col.ReleaseUnlinked();
        },
        "ref_unlinked > 0");
    EXPECT_DEATH(
        {
            FIELD_VALUE col;
            col.WeakenLinks();
        },
        "ref_count > 0");
    // Links are what building produces from columns, so finding one on the stack as input is an
    // error.
    EXPECT_DEATH(
        {
            auto* col = new FIELD_VALUE();
            FIELD_LINK link(col, Expr_FIELD_LINK);
            ExprStack stack;
            link.BuildExprItem(stack);
        },
        "FIELD_LINK::BuildExprItem\\(\\) not implemented");
    // A column is listed through a link, which can be pointed elsewhere on a merge; a bare column
    // offers nothing to re-point.
    EXPECT_DEATH(
        {
            FIELD_VALUE col;
            std::vector<FIELD_VALUE*> list;
            col.SetupFieldList(list);
        },
        "unavailable in this context");
}

} // namespace
