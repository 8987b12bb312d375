// The set test as an index-access candidate: column IN (uncorrelated subquery) is offered for the
// column's own FROM entry with the node as value; ALL, other comparisons, NOT, correlated
// subqueries and tested values that are no key are refused with their trace lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "expr/field_value.h"
#include "expr/harness/literal.h"
#include "expr/optim/occ_columns.h"
#include "expr/optim_key.h"
#include "expr/subquery/expr_query.h"
#include "expr/support/engine_doubles.h"
#include "support/trace_capture.h"

namespace {

using expr_test::SubqueryDouble;

// Calls Optimize on subquery nodes and reads back two records: the candidates noted on the double
// for the outer query, and the captured trace. One accepted case checks the whole offer and the
// key reported afterwards; the refusals then break single conditions on a fresh fixture. The
// remaining tests cover node kinds that offer nothing and parts that must be present. The
// constants are the comparison codes held in cmp_type.
constexpr int EQ = 3, GT = 6;

// The order of members matters: node is initialised from sub.spec(), so sub must come before it.
// The link is a borrowed pointer to the column that node.expr owns.
struct Fixture {
    SubqueryDouble outer; // the query being optimised
    SubqueryDouble sub;   // the subquery
    EXPR_QUERY_SET node{sub.spec()};
    FIELD_LINK* link = nullptr;

    Fixture() {
        auto l = std::make_unique<FIELD_LINK>(expr_test::occ_column("a", FldType_Int, 1, 3), Expr_FIELD_LINK);
        // Taken before the move, which leaves l empty.
        link = l.get();
        node.expr = std::move(l);
    }
};

TEST(SetTestOptimize, ColumnInUncorrelatedSubqueryIsOffered) {
    Fixture f;
    // Capturing at O3 lets the O2 lines through too.
    vrex_test::TraceCapture trace("O3");
    ASSERT_TRUE(f.node.Optimize(f.outer.spec(), IdxHdl{1}));
    EXPECT_EQ(trace.text(), "O2: EXPR_QUERY_SET::Optimize(occ_idx=1)\n"
                            "O2:  Expr_QUERY_SET: CONST <-> FIELD(\"a\") == OCC --> OK\n");
    ASSERT_EQ(f.outer.candidates.size(), 1u);
    const auto& offer = f.outer.candidates[0];
    EXPECT_EQ(offer.occ, IdxHdl{1});
    EXPECT_EQ(offer.key.op, Expr_QUERY_SET);
    // The offer points at the node itself, not at a copy.
    EXPECT_EQ(offer.key.value, &f.node);
    EXPECT_EQ(offer.key.field, f.link->link);
    EXPECT_TRUE(offer.key.occs.empty());
    EXPECT_EQ(offer.key.prefix_len, -1);
    EXPECT_TRUE(f.sub.candidates.empty());

    OptimKeyInfo key;
    // The column belongs to FROM entry 1, so the same question for entry 2 gets no key.
    EXPECT_TRUE(f.node.GetKeyInfo(&key, IdxHdl{1}));
    EXPECT_EQ(key.field, f.link->link);
    EXPECT_FALSE(f.node.GetKeyInfo(&key, IdxHdl{2}));
}

// Expected traces are exact, so they also fix the order of the checks. The NOT case asks for entry
// 4, which is not the column's, yet reports NOT EQUAL: that check comes first. The last case
// passes every check on the comparison and fails on the entry alone.
TEST(SetTestOptimize, RefusalsWriteTheirReason) {
    struct Case {
        int cmp;
        bool all;
        bool not_flag;
        bool correlated;
        int occ;
        const char* trace;
    } cases[] = {
        {EQ, false, false, true, 1,
         "O2: EXPR_QUERY_SET::Optimize(occ_idx=1) CORRELATED --> cannot optimize\n"},
        {EQ, true, false, false, 1, "O2: EXPR_QUERY_SET::Optimize(occ_idx=1) ALL --> cannot optimize\n"},
        {GT, false, false, false, 1,
         "O2: EXPR_QUERY_SET::Optimize(occ_idx=1) NOT EQUAL --> cannot optimize\n"},
        {EQ, false, true, false, 4,
         "O2: EXPR_QUERY_SET::Optimize(occ_idx=4) NOT EQUAL --> cannot optimize\n"},
        {EQ, false, false, false, 2,
         "O2: EXPR_QUERY_SET::Optimize(occ_idx=2)\n"
         "O3: EXPR_QUERY_SET::Optimize(occ_idx=2) --> cannot optimize\n"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps flags and candidates from carrying over.
        Fixture f;
        f.node.cmp_type = c.cmp;
        f.node.all_flag = c.all;
        f.node.not_flag = c.not_flag;
        f.sub.correlated = c.correlated;
        vrex_test::TraceCapture trace("O3");
        EXPECT_FALSE(f.node.Optimize(f.outer.spec(), IdxHdl{c.occ}));
        EXPECT_EQ(trace.text(), c.trace);
        EXPECT_TRUE(f.outer.candidates.empty());
    }
    // A tested value that is no column is no key.
    SubqueryDouble outer, sub;
    EXPR_QUERY_SET node(sub.spec());
    node.expr = expr_test::literal_value("5");
    EXPECT_FALSE(node.Optimize(outer.spec(), IdxHdl{0}));
    EXPECT_TRUE(outer.candidates.empty());
}

TEST(SetTestOptimize, ScalarAndExistsOfferNothingSilently) {
    SubqueryDouble outer, sub;
    EXPR_QUERY scalar(sub.spec());
    EXPR_QUERY_EXISTS exists(sub.spec());
    // Even at O3 these nodes must write nothing.
    vrex_test::TraceCapture trace("O3");
    EXPECT_FALSE(scalar.Optimize(outer.spec(), IdxHdl{0}));
    EXPECT_FALSE(exists.Optimize(outer.spec(), IdxHdl{0}));
    OptimKeyInfo key;
    EXPECT_FALSE(exists.GetKeyInfo(&key, IdxHdl{0}));
    EXPECT_EQ(trace.text(), "");
}

TEST(SetTestOptimizeDeath, MissingPartsPanic) {
    SubqueryDouble outer, sub;
    EXPR_QUERY_SET node(sub.spec());
    // The node has no tested expression either, so this message shows that the select is checked
    // first.
    EXPECT_DEATH(node.Optimize(nullptr, IdxHdl{0}), "select");
    EXPECT_DEATH(node.Optimize(outer.spec(), IdxHdl{0}), "expr");
    OptimKeyInfo key;
    EXPECT_DEATH(node.GetKeyInfo(&key, IdxHdl{0}), "expr");
    EXPR_QUERY_SET orphan;
    // With an expression in place, the missing subquery is what is left to stop at.
    orphan.expr = expr_test::literal_value("1");
    EXPECT_DEATH(orphan.Optimize(outer.spec(), IdxHdl{0}), "qry");
}

} // namespace
