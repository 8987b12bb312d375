// The optimiser and full text: MATCHES conditions resolved to one FROM entry that is read first,
// the texts of the refusals, and LIKE conditions served through a full-text field only.
#include <gtest/gtest.h>

#include <functional>

#include "engine/query/optimize_fixture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "expr/expr_codes.h"
#include "expr/expr_logical.h"
#include "expr/fts/expr_fts.h"
#include "expr/values/val_setup.h"

namespace engine_test {
namespace {

// Both give key_item, chain_item, index_item, key_len, weight and set_info in that order: a chain
// with length 4, and a key with length 8.
constexpr IndexRef kChain4{0, 1, 0, 4, -1, 0};
constexpr IndexRef kKey8{1, 0, 0, 8, -1, 0};

class OptimizeFtsTest : public OptimizeFixture {
  protected:
    OptimizeFtsTest() {
        // The field numbers the database answers for full text; 3 comes back in the resolved
        // field, in the trace and in the LIKE call.
        db->fts["WORDS"] = 3;
        db->fts["NOTE"] = 5;
    }

    // A MATCHES condition over column (of table when given).
    static ExprPtr Matches(const char* column, const char* table = nullptr) {
        // Without a table the name is passed on as null, which leaves the optimiser to find the
        // FROM entry that holds the column.
        auto f = std::make_unique<EXPR_FTS>();
        f->SetName(column);
        f->SetTable(table);
        return f;
    }

    // Joins two conditions under a node of the given class, which takes over both operands.
    template <class Node> static ExprPtr Both(ExprPtr l, ExprPtr r) {
        auto n = std::make_unique<Node>();
        n->SetLeft(std::move(l));
        n->SetRight(std::move(r));
        return n;
    }

    // ORDERS (0) reached from CUSTOMERS (1) by its chain.
    OfferNode* JoinOrdersToCustomers(ExprPtr* holder) {
        // The order of the two From calls fixes the entry numbers that occs and the expected calls
        // rely on.
        From("ORDERS");
        From("CUSTOMERS");
        db->refs["CUST"] = kChain4;
        auto offer = std::make_unique<OfferNode>();
        OfferNode* node = offer.get();
        // The value for CUST comes from entry 1, so the chain can serve ORDERS only once CUSTOMERS
        // has been placed before it.
        Offer(*node, 0, "ORDERS", "CUST", Expr_REL_EQ).occs = {IdxHdl{1}};
        *holder = std::move(offer);
        return node;
    }

    // Besides the text and status, this demands that the database was asked for no path at all. A
    // test that runs the optimiser several times must therefore clear calls after a successful run
    // before it expects a failure.
    void ExpectFailure(EXPR* where, const char* text, int status) {
        EXPECT_EQ(Run(where), -1);
        EXPECT_EQ(q_status, status);
        EXPECT_STREQ(q_info, text);
        EXPECT_TRUE(Has(std::string("O2: ") + text)) << Trace();
        EXPECT_TRUE(calls.empty());
    }
};

// WORDS belongs to CUSTOMERS, entry 1. The start at ORDERS is given up because the full-text entry
// would not come first, and the start at CUSTOMERS then reaches ORDERS through the chain on CUST.
TEST_F(OptimizeFtsTest, MatchesTableIsReadFirst) {
    ExprPtr offer;
    JoinOrdersToCustomers(&offer);
    ExprPtr fts = Matches("WORDS");
    // Kept because fts is moved into the tree below; Run writes the resolved field into this node.
    auto* node = static_cast<EXPR_FTS*>(fts.get());
    ExprPtr where = Both<EXPR_COND_AND>(std::move(fts), std::move(offer));
    ASSERT_EQ(Run(where.get()), 0) << q_info;
    EXPECT_EQ(node->Field().db_idx, 0);
    EXPECT_EQ(node->Field().table_idx, 1);
    EXPECT_EQ(node->Field().item_idx, 3);
    EXPECT_TRUE(Has("O3: table [1] CUSTOMERS, FTS")) << Trace();
    EXPECT_TRUE(Has("O3:  [0] fld#=3 'WORDS'"));
    EXPECT_TRUE(Has("O3:  -> aborted (FTS dep mismatch)"));
    EXPECT_TRUE(Has("O3:   [0] table [1] CUSTOMERS, FTS"));
    EXPECT_TRUE(Has("O2: Optim 0: AddFtsAccess (CUSTOMERS, #1, 0)"));
    EXPECT_EQ(order, (std::vector<int>{1, 0}));
    EXPECT_EQ(calls, (std::vector<std::string>{"fts t1 #1 1 oj=0", "rel1 t0 #0 CUST oj=0"}));
}

// WORDS exists only in CUSTOMERS and NOTE only in ORDERS, so no single entry can serve both
// conditions and be read first.
TEST_F(OptimizeFtsTest, ConditionsOnTwoTables) {
    ExprPtr offer;
    JoinOrdersToCustomers(&offer);
    ExprPtr where =
        Both<EXPR_COND_AND>(Both<EXPR_COND_AND>(Matches("WORDS"), Matches("NOTE")), std::move(offer));
    // Each start fails at the other table's condition; the last one tried is named.
    ExpectFailure(where.get(), "WORDS: Unable to resolve FTS field", Q_INVREL);
}

// NOSUCH is not in the catalog, and ORDERS is neither in this FROM clause nor has a WORDS column;
// both get the same text. The refused runs leave calls empty, so the last check sees just the call
// of the accepted run.
TEST_F(OptimizeFtsTest, NamedTableMustExistAndHoldTheField) {
    From("CUSTOMERS");
    ExprPtr unknown = Matches("WORDS", "NOSUCH");
    ExpectFailure(unknown.get(), "WORDS: Unable to resolve FTS field", Q_INVREL);
    ExprPtr other = Matches("WORDS", "ORDERS");
    ExpectFailure(other.get(), "WORDS: Unable to resolve FTS field", Q_INVREL);
    ExprPtr named = Matches("WORDS", "CUSTOMERS");
    EXPECT_EQ(Run(named.get()), 0) << q_info;
    EXPECT_EQ(calls, std::vector<std::string>{"fts t1 #0 1 oj=0"});
}

// The name has 22 letters and the message keeps the first 16, A to P.
TEST_F(OptimizeFtsTest, LongFieldNameCutInTheText) {
    From("CUSTOMERS");
    ExprPtr where = Matches("ABCDEFGHIJKLMNOPQRSTUV");
    ExpectFailure(where.get(), "ABCDEFGHIJKLMNOP: Unable to resolve FTS field", Q_INVREL);
}

// A row can satisfy one side of an OR without matching the text, so reading through full text
// alone could miss rows.
TEST_F(OptimizeFtsTest, MatchesOrOrdinaryConditionRefused) {
    From("ORDERS");
    auto offer = std::make_unique<OfferNode>();
    ExprPtr where = Both<EXPR_COND_OR>(Matches("NOTE"), std::move(offer));
    ExpectFailure(where.get(), "Invalid FTS expression [2]", Q_INVEXPR);
}

struct TextCase {
    const char* what;
    // Builds the argument and returns 0 on success. A function is used because the cases need
    // values of different classes.
    std::function<int(ValPtr*)> argument;
    const char* failure; // null: accepted
};

TEST_F(OptimizeFtsTest, SearchTextRefusedBeforeAnyPath) {
    const TextCase cases[] = {
        {"balanced text", [](ValPtr* v) { return SetupSTRING_VAL(v, "red (chair)"); }, nullptr},
        {"unbalanced text", [](ValPtr* v) { return SetupSTRING_VAL(v, "red)"); },
         "MATCHES argument has unbalanced parentheses"},
        {"number", [](ValPtr* v) { return SetupINT_VAL(v, 5); }, "MATCHES argument of WORDS is not a string"},
        {"placeholder, checked when bound",
         [](ValPtr* v) {
             *v = std::make_unique<PARAM_VAL_ENTRY>();
             return 0;
         },
         nullptr},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture lives through all cases: a leftover entry would make CUSTOMERS entry 1
        // instead of 0, and a leftover call would break the expected list.
        tables.clear();
        calls.clear();
        From("CUSTOMERS");
        // Made anew for each case, as the node takes over the argument.
        auto fts = std::make_unique<EXPR_FTS>();
        fts->SetName("WORDS");
        ValPtr arg;
        ASSERT_EQ(c.argument(&arg), 0);
        fts->SetArgument(std::move(arg));
        if (c.failure != nullptr) {
            ExpectFailure(fts.get(), c.failure, Q_INVEXPR);
        } else {
            EXPECT_EQ(Run(fts.get()), 0) << q_info;
            EXPECT_EQ(calls, std::vector<std::string>{"fts t1 #0 1 oj=0"});
        }
    }
}

struct LikeCase {
    const char* what;
    bool dependent; // the pattern reads another FROM entry
    int options;    // FTSOptions
    const char* call;
};

// No IndexRef is set for WORDS, so the full-text field is the only way to serve the LIKE;
// otherwise the table is read sequentially.
TEST_F(OptimizeFtsTest, LikeThroughFullTextOnly) {
    const LikeCase cases[] = {
        {"served by the full-text field", false, 0, "like t1 #0 WORDS fts=3 oj=0"},
        {"full text switched off for LIKE", false, 1, "seq t1 #0 - oj=0"},
        {"pattern from another entry", true, 0, "seq t1 #0 - oj=0"},
    };
    // FTSOptions is global. No assertion in the loop leaves the test early, so the value is put
    // back below even when a case fails.
    const int saved = FTSOptions;
    for (const LikeCase& c : cases) {
        SCOPED_TRACE(c.what);
        tables.clear();
        calls.clear();
        From("CUSTOMERS");
        FTSOptions = c.options;
        OfferNode where;
        OptimKeyInfo& key = Offer(where, 0, "CUSTOMERS", "WORDS", Expr_REL_LIKE);
        // A single recorded dependency is enough to turn the expected call from "like" into "seq".
        if (c.dependent)
            key.occs = {IdxHdl{0}};
        EXPECT_EQ(Run(&where), 0) << q_info;
        EXPECT_EQ(calls, std::vector<std::string>{c.call});
    }
    FTSOptions = saved;
    EXPECT_TRUE(Has("O3:  FTS fld# = 3"));
}

// The LIKE is served by full text at the second position too. The key on NOTE brings 70 + 8 = 78
// and the LIKE brings 0, so the path that starts at ORDERS has the base 78, and 3 for the
// conditions makes it 81.
TEST_F(OptimizeFtsTest, FullTextLikeAtAnInnerPosition) {
    From("ORDERS");
    From("CUSTOMERS");
    db->refs["NOTE"] = kKey8;
    OfferNode where;
    Offer(where, 0, "ORDERS", "NOTE", Expr_REL_EQ);
    Offer(where, 1, "CUSTOMERS", "WORDS", Expr_REL_LIKE);
    ASSERT_EQ(Run(&where), 0) << q_info;
    EXPECT_TRUE(Has("O3:  -> score = 81 (78 + 3)")) << Trace();
    EXPECT_TRUE(Has("O3:  -> score = 3 (0 + 3)"));
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(calls, (std::vector<std::string>{"rel1 t0 #0 NOTE oj=0", "like t1 #1 WORDS fts=3 oj=0"}));
}

} // namespace
} // namespace engine_test
