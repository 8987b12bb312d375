// Key recognition for the index optimiser: a column link as key of its own FROM entry only, the
// record's wrapper rules (case folding, nested prefixes), the key name of the traces, the bound
// accessors of slot nodes and the occurrence list of their slots, and the recording optimiser.
#include <gtest/gtest.h>

#include <string>

#include "expr/expr_multparam.h"
#include "expr/harness/literal.h"
#include "expr/optim/occ_columns.h"
#include "expr/optim_key.h"
#include "expr/support/engine_doubles.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

namespace {

using expr_test::occ_column;

// A literal that doesn't parse is reported as a failure but doesn't stop the test; the caller gets
// whatever v then holds.
ExprPtr lit(const std::string& text) {
    ValPtr v;
    std::string err;
    EXPECT_TRUE(expr_test::parse_literal(text, &v, &err)) << err;
    return v;
}

// A slot node of n Type_Any slots without behaviour of its own.
class Slots : public EXPR_UNARY_MULTPARAM {
  public:
    explicit Slots(int n) : EXPR_UNARY_MULTPARAM(Expr_REL_IN, n) {
        for (int i = 0; i < n; i++)
            SetParamType(i, PARAM::Type_Any);
    }
    int Copy(ExprPtr*, uint32_t) override { return 0; }
    void Dump(char*, int*) override {}
};

TEST(KeyInfo, StrongLinkIsKeyOfItsOwnOccurrenceOnly) {
    FIELD_LINK link(occ_column("a", FldType_Int, 1, 3), Expr_FIELD_LINK);
    OptimKeyInfo key;
    // Leftover values on purpose: a successful GetKeyInfo must put flags, aux and prefix_len back
    // to 0, 0 and -1, because the wrapper rules are added on top afterwards.
    key.flags = 0x12;
    key.aux = 7;
    key.prefix_len = 4;
    EXPECT_FALSE(link.GetKeyInfo(&key, IdxHdl{2}));
    EXPECT_EQ(key.field, nullptr);
    ASSERT_TRUE(link.GetKeyInfo(&key, IdxHdl{1}));
    EXPECT_EQ(key.field, link.link);
    EXPECT_EQ(key.flags, 0);
    EXPECT_EQ(key.aux, 0);
    EXPECT_EQ(key.prefix_len, -1);
    EXPECT_STREQ(key.KeyName(), "a");
}

// The asked occurrence matches the column's, so the weakened link alone is the reason for the
// refusal, and the record's field must stay null.
TEST(KeyInfo, WeakLinkIsNoKey) {
    FIELD_VALUE* col = occ_column("a", FldType_Int, 1, 3);
    auto link = std::make_unique<FIELD_LINK>(col, Expr_FIELD_LINK);
    col->WeakenLinks();
    OptimKeyInfo key;
    EXPECT_FALSE(link->GetKeyInfo(&key, IdxHdl{1}));
    EXPECT_EQ(key.field, nullptr);
    col->ReleaseUnlinked();
}

TEST(KeyInfo, ValuesAndOtherNodesAreNoKey) {
    OptimKeyInfo key;
    EXPECT_FALSE(lit("5")->GetKeyInfo(&key, IdxHdl{0}));
    EXPECT_FALSE(lit("'a'")->GetKeyInfo(&key, IdxHdl{0}));
}

TEST(KeyInfo, KeyNameOfAColumnWithoutNameIsUnknown) {
    FIELD_LINK link(occ_column(nullptr, FldType_Int, 0, 0), Expr_FIELD_LINK);
    OptimKeyInfo key;
    EXPECT_STREQ(key.KeyName(), "<unknown>");
    ASSERT_TRUE(link.GetKeyInfo(&key, IdxHdl{0}));
    EXPECT_STREQ(key.KeyName(), "<unknown>");
}

// Steps run from the innermost function outwards. Folding sets 0x12 and a prefix 0x0A; together
// they give 0x1A in either order, and folding twice changes nothing. For LEFT(LEFT(col, 3), 5) the
// later 5 doesn't replace the 3, since the inner call has already cut the text.
TEST(KeyInfo, WrappersFoldCaseAndKeepTheShortestPrefix) {
    struct Case {
        const char* what;
        std::vector<int> steps; // 0: case fold, n > 0: prefix of n
        int flags;
        int prefix_len;
    };
    const Case cases[] = {
        {"UCASE(col)", {0}, 0x12, -1},
        {"LEFT(col, 3)", {3}, 0x0A, 3},
        {"UCASE(LEFT(col, 3))", {3, 0}, 0x1A, 3},
        {"LEFT(UCASE(col), 3)", {0, 3}, 0x1A, 3},
        {"LEFT(LEFT(col, 5), 3)", {5, 3}, 0x0A, 3},
        {"LEFT(LEFT(col, 3), 5)", {3, 5}, 0x0A, 3},
        {"LCASE(UCASE(col))", {0, 0}, 0x12, -1},
    };
    for (const Case& c : cases) {
        // No GetKeyInfo comes first, so a new record must itself start with flags 0 and prefix
        // length -1; the UCASE case relies on it.
        OptimKeyInfo key;
        for (int step : c.steps) {
            if (step == 0)
                key.AddCaseFold();
            else
                key.AddPrefix(step);
        }
        EXPECT_EQ(key.flags, c.flags) << c.what;
        EXPECT_EQ(key.prefix_len, c.prefix_len) << c.what;
    }
}

// A slot that holds a column answers null, which tells the caller that the bound is no constant;
// an empty slot panics instead.
TEST(KeyInfo, ConstParamsAnswerConstantBoundsOnly) {
    Slots node(2);
    node.SetParam(0, lit("5"));
    node.SetParam(1, std::make_unique<FIELD_LINK>(occ_column("b", FldType_Int, 2, 1), Expr_FIELD_LINK));
    VAL_ENTRY* lo = node.ConstParam0();
    ASSERT_NE(lo, nullptr);
    int32_t v = 0;
    ASSERT_EQ(lo->GetInt(&v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(node.ConstParam1(), nullptr);
}

TEST(KeyInfo, ConstParamResolvesABoundPlaceholder) {
    Slots node(2);
    ValPtr p;
    SetupPARAM_VAL(&p);
    auto* param = static_cast<PARAM_VAL_ENTRY*>(p.get());
    param->SetParamNo(1);
    ValPtr bound;
    SetupINT_VAL(&bound, 42);
    bound->AssignTo(&param->bound, FldType_Invalid);
    node.SetParam(0, lit("1"));
    node.SetParam(1, std::move(p));
    VAL_ENTRY* hi = node.ConstParam1();
    ASSERT_NE(hi, nullptr);
    // The type shows that the accessor hands out the bound value 42 and not the placeholder around
    // it.
    EXPECT_EQ(hi->ValType(), FldType_Int);
    int32_t v = 0;
    ASSERT_EQ(hi->GetInt(&v), 0);
    EXPECT_EQ(v, 42);
}

// Three states fail with different messages: index 1 of a one-slot node is out of range, a node
// made with no slots fails on param itself, and a two-slot node has slots without an expression.
// The parentheses are escaped because the texts are patterns.
TEST(KeyInfoDeathTest, ConstParamsOfMissingSlotsPanic) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Slots(1).ConstParam1(), "idx < count");
    EXPECT_DEATH(Slots(0).ConstParam0(), "param");
    EXPECT_DEATH(Slots(2).ConstParam0(), "Param\\(0\\)");
    EXPECT_DEATH(Slots(2).ConstParam1(), "Param\\(1\\)");
}

TEST(KeyInfo, OccurrencesOfTheSlotsInSlotOrderWithoutTheOperand) {
    Slots node(3);
    node.expr = std::make_unique<FIELD_LINK>(occ_column("a", FldType_Int, 1, 0), Expr_FIELD_LINK);
    node.SetParam(0, std::make_unique<FIELD_LINK>(occ_column("c", FldType_Int, 3, 0), Expr_FIELD_LINK));
    node.SetParam(1, lit("7"));
    node.SetParam(2, std::make_unique<FIELD_LINK>(occ_column("b", FldType_Int, 2, 0), Expr_FIELD_LINK));
    // The 9 already in the list checks that occurrences are appended. Slots 0 and 2 add 3 and 2,
    // the literal in slot 1 adds nothing, and the operand's entry 1 stays out.
    std::vector<IdxHdl> occs{IdxHdl{9}};
    node.SetupOccListParams(occs);
    ASSERT_EQ(occs.size(), 3u);
    EXPECT_EQ(occs[0].occ, 9);
    EXPECT_EQ(occs[1].occ, 3);
    EXPECT_EQ(occs[2].occ, 2);
}

TEST(KeyInfoDeathTest, OccurrencesOfAnEmptySlotPanic) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<IdxHdl> occs;
    EXPECT_DEATH(Slots(1).SetupOccListParams(occs), "param\\[idx\\]\\.expr");
}

// The inner block destroys key before the checks, so the recorded occurrences have to be a copy.
// Field and value are pointers, which is why link and five are declared outside the block.
TEST(KeyInfo, RecordingOptimiserKeepsACopyOfEveryOffer) {
    expr_test::SubqueryDouble query;
    FIELD_LINK link(occ_column("a", FldType_Int, 1, 0), Expr_FIELD_LINK);
    ExprPtr five = lit("5");
    {
        OptimKeyInfo key;
        ASSERT_TRUE(link.GetKeyInfo(&key, IdxHdl{1}));
        key.value = five.get();
        key.occs = {IdxHdl{2}, IdxHdl{3}};
        key.op = Expr_REL_EQ;
        // Comes after GetKeyInfo, which resets flags and prefix length and would wipe it.
        key.AddPrefix(4);
        query.spec()->AddOptimCandidate(IdxHdl{1}, key);
    }
    ASSERT_EQ(query.candidates.size(), 1u);
    const expr_test::OfferedCandidate& c = query.candidates[0];
    EXPECT_EQ(c.occ.occ, 1);
    EXPECT_EQ(c.key.field, link.link);
    EXPECT_EQ(c.key.value, five.get());
    ASSERT_EQ(c.key.occs.size(), 2u);
    EXPECT_EQ(c.key.occs[1].occ, 3);
    EXPECT_EQ(c.key.op, Expr_REL_EQ);
    EXPECT_EQ(c.key.flags, 0x0A);
    EXPECT_EQ(c.key.prefix_len, 4);
}

} // namespace
