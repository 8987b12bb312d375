// The optimiser's join-order search and its refusals: the path lines of every start, ties,
// replaced candidates, dependencies, outer joins, and the failure texts with their status.
#include <gtest/gtest.h>

#include "engine/query/optimize_fixture.h"
#include "engine/util/qstatus.h"
#include "expr/expr_codes.h"
#include "expr/subquery/expr_query.h"

namespace engine_test {
namespace {

// IndexRef: key_item, chain_item, index_item, key_len, weight, set_info.
constexpr IndexRef kKey4{1, 0, 0, 4, -1, 0};
// Differs from kKey4 only in the key length, which counts in points: an equality scores 78 here
// and 74 there. The tests use the gap of 4 to make one candidate win.
constexpr IndexRef kKey8{1, 0, 0, 8, -1, 0};
// With the same length as kKey4 an equality through a chain scores 54, which is 20 less than
// through the key.
constexpr IndexRef kChain4{0, 1, 0, 4, -1, 0};

class OptimizeOrderTest : public OptimizeFixture {
  protected:
    // A refusal must come before any path is requested, and no entry may be left holding one.
    void ExpectFailure(EXPR* where, const char* text, int status) {
        EXPECT_EQ(Run(where), -1);
        EXPECT_EQ(q_status, status);
        EXPECT_STREQ(q_info, text);
        EXPECT_TRUE(Has(std::string("O2: ") + text)) << Trace();
        EXPECT_TRUE(calls.empty());
        for (const OptimTable& t : tables)
            EXPECT_EQ(t.access, nullptr);
    }
};

// Both cases return 0 without a plan: order stays empty and the database is not asked. The trace
// is searched with contains because the line goes on after the bracket with text this test does
// not fix.
TEST_F(OptimizeOrderTest, NoFromClauseAndFromSubqueryNeedNoPath) {
    EXPECT_EQ(Run(nullptr), 0);
    EXPECT_TRUE(trace.contains("O2: OptimizeWhere: no FROM clause --> cannot optimize [qroptim:"));
    OptimTable sub;
    sub.subquery = true;
    tables.push_back(std::move(sub));
    OfferNode where;
    EXPECT_EQ(Run(&where), 0);
    EXPECT_TRUE(trace.contains("O2: OptimizeWhere FROM subquery --> cannot optimize [qroptim:"));
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(calls.empty());
}

// In a recorded call t is the table's place in the catalog and # the FROM entry, so ITEMS is t2
// but #0; the dash stands where a served column would be named.
TEST_F(OptimizeOrderTest, OneTableWithoutConditionIsReadSerially) {
    From("ITEMS");
    EXPECT_EQ(Run(nullptr), 0);
    EXPECT_TRUE(Has("O2: Optim: Using sequential access"));
    EXPECT_TRUE(Has("O2: tables[0] 0 ITEMS"));
    EXPECT_EQ(calls, std::vector<std::string>{"seq t2 #0 - oj=0"});
    EXPECT_EQ(order, std::vector<int>{0});
}

// NOTE has a key, yet the <> condition gives it no use: the entry falls back to the sequential
// base score of 1, and the condition does not count either, hence 1 + 0.
TEST_F(OptimizeOrderTest, UnweighedOperatorIsNoCandidate) {
    From("ORDERS");
    db->refs["NOTE"] = kKey8;
    OfferNode where;
    Offer(where, 0, "ORDERS", "NOTE", Expr_REL_NE);
    ASSERT_EQ(Run(&where), 0);
    EXPECT_TRUE(Has("O2: Optim 0: AddSeqAccess (ORDERS, #0, 0)")) << Trace();
    EXPECT_TRUE(Has("O3:   [0] table [0] ORDERS, score = 1 (1 + 0)")) << Trace();
}

TEST_F(OptimizeOrderTest, TwoTablesWithoutCondition) {
    From("ORDERS");
    From("CUSTOMERS");
    ExpectFailure(nullptr, "No WHERE condition but more than one table present", Q_INVREL);
}

// The two conditions do relate the tables, but refs is empty, so neither column can be looked up
// and both offers are dropped. The text differs from the one for a missing WHERE clause.
TEST_F(OptimizeOrderTest, JoinWithoutServedColumn) {
    From("ORDERS");
    From("CUSTOMERS");
    OfferNode where;
    Offer(where, 0, "ORDERS", "CUST", Expr_REL_EQ).occs = {IdxHdl{1}};
    Offer(where, 1, "CUSTOMERS", "NAME", Expr_REL_EQ).occs = {IdxHdl{0}};
    ExpectFailure(&where, "Table relation not defined by WHERE clause", Q_INVREL);
    EXPECT_TRUE(Has("O3:  -> no matching index, ignored"));
}

// Here candidates exist, unlike in the test above, so the search runs. Starting at ITEMS it can
// add CUSTOMERS, but ORDERS has no candidate that could bring it in, and no path covers all three
// entries.
TEST_F(OptimizeOrderTest, DependencyNeverReachable) {
    From("ORDERS");
    From("CUSTOMERS");
    From("ITEMS");
    db->refs["C_ID"] = kKey4;
    db->refs["I_ID"] = kKey4;
    OfferNode where;
    // CUSTOMERS needs ITEMS and ITEMS needs CUSTOMERS; nothing leads to ORDERS.
    Offer(where, 1, "CUSTOMERS", "C_ID", Expr_REL_EQ).occs = {IdxHdl{2}};
    Offer(where, 2, "ITEMS", "I_ID", Expr_REL_EQ).occs = {IdxHdl{1}};
    ExpectFailure(&where, "Unable to resolve table dependencies", Q_INVREL);
    EXPECT_TRUE(Has("O3: *** Path #2"));
    EXPECT_TRUE(Has("O3:  +[1] table [1] CUSTOMERS (C_ID), score = 76 (74 + 2)")) << Trace();
}

// Only C_ID is served. Path 0 reads ORDERS serially for 1 and CUSTOMERS by key for 74, which makes
// 75, and the condition counts 2 + 1 bring it to 78. Path 1 starts at CUSTOMERS and stops, since
// the offer on CUST has no index to reach ORDERS.
TEST_F(OptimizeOrderTest, DetailDrivesMasterByKey) {
    From("ORDERS");
    From("CUSTOMERS");
    db->refs["C_ID"] = kKey4;
    OfferNode where;
    Offer(where, 1, "CUSTOMERS", "C_ID", Expr_REL_EQ).occs = {IdxHdl{0}};
    Offer(where, 0, "ORDERS", "CUST", Expr_REL_EQ).occs = {IdxHdl{1}};
    ASSERT_EQ(Run(&where), 0) << q_info;
    const std::vector<std::string> expected = {
        "O3: table [1] CUSTOMERS, score = 75 (74 + 1)",
        "O3:  op = 9",
        "O3:  left = C_ID",
        "O3:  depends = 1 (0)",
        "O3: *** Path #0",
        "O3:   [0] table [0] ORDERS, score = 3 (1 + 2)",
        "O3:  +[1] table [1] CUSTOMERS (C_ID), score = 75 (74 + 1)",
        "O3:  -> score = 78 (75 + 3)",
        "O3: *** Path #1",
        "O3:   [0] table [1] CUSTOMERS, score = 3 (1 + 2)",
        "O3:  -> aborted",
        "O2: Optim 0: AddSeqAccess (ORDERS, #0, 0)",
        "O3:  table [0] ORDERS, score = 3 (1 + 2)",
        "O3:   depends = 0 ()",
        "O2: Optim 1: AddRelAccess EQ (CUSTOMERS.C_ID, #1)",
        "O3:  table [1] CUSTOMERS, score = 75 (74 + 1)",
        "O3:   depends = 1 (0)",
    };
    // The trace is compared from the first candidate line to its end, so an additional or
    // reordered line fails the test as well as a missing one.
    std::vector<std::string> lines = trace.lines();
    auto from = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(from, lines.end()) << Trace();
    // Node traces of the offers come before; from the candidate listing on, only these lines.
    EXPECT_EQ(std::vector<std::string>(from, lines.end()), expected);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(calls, (std::vector<std::string>{"seq t0 #0 - oj=0", "rel1 t1 #1 C_ID oj=0"}));
    // The path must carry its own FROM entry.
    EXPECT_EQ(tables[1].access->Context()->occ, IdxHdl{1});
}

struct TieCase {
    const char* what;
    // C_ID keeps a 4-byte key in both cases, so this value alone decides which start wins.
    IndexRef orders_ref; // the answer for ORDERS.O_ID, reached from CUSTOMERS
    std::vector<int> order;
};

// Each start reads its first table serially for 1 and the other by key. With equal keys both reach
// 1 + 74 = 75 and the start at ORDERS stays, so a later start has to be strictly better. With the
// 8-byte key on O_ID the start at CUSTOMERS reaches 1 + 78 = 79 and wins.
TEST_F(OptimizeOrderTest, EqualScoresKeepTheEarlierStart) {
    const TieCase cases[] = {
        {"equal", kKey4, {0, 1}},
        {"second start better", kKey8, {1, 0}},
    };
    for (const TieCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the second case would run with four FROM entries.
        tables.clear();
        calls.clear();
        From("ORDERS");
        From("CUSTOMERS");
        db->refs["C_ID"] = kKey4;
        db->refs["O_ID"] = c.orders_ref;
        OfferNode where;
        Offer(where, 0, "ORDERS", "O_ID", Expr_REL_EQ).occs = {IdxHdl{1}};
        Offer(where, 1, "CUSTOMERS", "C_ID", Expr_REL_EQ).occs = {IdxHdl{0}};
        ASSERT_EQ(Run(&where), 0) << q_info;
        EXPECT_EQ(order, c.order);
    }
}

// The same rule within one position. CUST with 74 replaces the serial read, NOTE with 78 replaces
// CUST, and O_ID with 78 only equals NOTE, so it never appears in a path line. The three
// conditions on the entry add 3 to the score.
TEST_F(OptimizeOrderTest, HigherScoreReplacesEqualKeepsFirst) {
    From("ORDERS");
    db->refs["NOTE"] = kKey8;
    db->refs["O_ID"] = kKey8;
    db->refs["CUST"] = kKey4;
    OfferNode where;
    // The order of the offers matters: NOTE has to come before O_ID for the tie to be settled in
    // its favour.
    Offer(where, 0, "ORDERS", "CUST", Expr_REL_EQ);
    Offer(where, 0, "ORDERS", "NOTE", Expr_REL_EQ);
    Offer(where, 0, "ORDERS", "O_ID", Expr_REL_EQ);
    ASSERT_EQ(Run(&where), 0) << q_info;
    EXPECT_TRUE(Has("O3:  >[0] table [0] ORDERS (CUST), score = 77 (74 + 3)")) << Trace();
    EXPECT_TRUE(Has("O3:  >[0] table [0] ORDERS (NOTE), score = 81 (78 + 3)"));
    EXPECT_FALSE(trace.contains("(O_ID)"));
    EXPECT_TRUE(Has("O3:  -> score = 81 (78 + 3)"));
    EXPECT_EQ(calls, std::vector<std::string>{"rel1 t0 #0 NOTE oj=0"});
}

// Both conditions depend on ORDERS, which stands at position 0 when the path starts there. NAME
// with 78 can then take the place of C_ID with 74 at position 1.
TEST_F(OptimizeOrderTest, ReplacementNeedsItsDependenciesBefore) {
    From("ORDERS");
    From("CUSTOMERS");
    db->refs["C_ID"] = kKey4;
    db->refs["NAME"] = kKey8;
    OfferNode where;
    Offer(where, 1, "CUSTOMERS", "C_ID", Expr_REL_EQ).occs = {IdxHdl{0}};
    // Better, but it reads CUSTOMERS itself through ORDERS: not before position 1 at start 1.
    Offer(where, 1, "CUSTOMERS", "NAME", Expr_REL_EQ).occs = {IdxHdl{0}};
    ASSERT_EQ(Run(&where), 0) << q_info;
    EXPECT_TRUE(Has("O3:  >[1] table [1] CUSTOMERS (NAME), score = 80 (78 + 2)")) << Trace();
    EXPECT_EQ(calls, (std::vector<std::string>{"seq t0 #0 - oj=0", "rel1 t1 #1 NAME oj=0"}));
}

// The WHERE clause applies after the outer join has supplied rows of nulls, so it must not choose
// how ORDERS is read: O_ID would score 78, yet the chain on CUST from the ON condition is used
// with 54. In turn the ON condition must not narrow CUSTOMERS, whose key on C_ID is ignored and
// which is read serially.
TEST_F(OptimizeOrderTest, OuterJoinedEntryServedOnlyByItsOnCondition) {
    From("CUSTOMERS");
    // The 1 stands for entry 0, so a path starting at ORDERS is aborted.
    From("ORDERS", 1);
    db->refs["CUST"] = kChain4;
    db->refs["O_ID"] = kKey8;
    db->refs["C_ID"] = kKey8;
    OfferNode where;
    OfferNode join;
    Offer(where, 1, "ORDERS", "O_ID", Expr_REL_EQ);
    Offer(join, 1, "ORDERS", "CUST", Expr_REL_EQ).occs = {IdxHdl{0}};
    Offer(join, 0, "CUSTOMERS", "C_ID", Expr_REL_EQ);
    ASSERT_EQ(Run(&where, &join), 0) << q_info;
    EXPECT_TRUE(Has("O3: table [1] ORDERS, score = 55 (54 + 1)")) << Trace();
    EXPECT_TRUE(Has("O3:  oj dep = [0] CUSTOMERS"));
    EXPECT_FALSE(trace.contains("O3: table [0] CUSTOMERS, score"));
    EXPECT_TRUE(Has("O3:  -> aborted (OJ dep mismatch)"));
    EXPECT_TRUE(Has("O2: Optim 1: AddRelAccess EQ (ORDERS.CUST, #1, OJ)"));
    EXPECT_TRUE(Has("O3:   oj dep = [0] CUSTOMERS"));
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(calls, (std::vector<std::string>{"seq t1 #0 - oj=0", "rel1 t0 #1 CUST oj=1"}));
}

// The flags show only in the trace line; the recorded call names just the operator and the column.
TEST_F(OptimizeOrderTest, KeyFlagsNamedInThePathLine) {
    From("ORDERS");
    db->refs["NOTE"] = IndexRef{0, 0, 1, 10, -1, 0};
    OfferNode where;
    OptimKeyInfo& key = Offer(where, 0, "ORDERS", "NOTE", Expr_REL_GE);
    key.AddCaseFold();
    key.AddPrefix(3);
    // This flag and the value in aux together give the OFS:2 part of the line; the case fold gives
    // CI and the prefix LEN:3.
    key.flags |= 4;
    key.aux = 2;
    ASSERT_EQ(Run(&where), 0) << q_info;
    EXPECT_TRUE(Has("O2: Optim 0: AddRelAccess GE (ORDERS.NOTE, #0, CI, OFS:2, LEN:3)")) << Trace();
    EXPECT_EQ(calls, std::vector<std::string>{"rel8 t0 #0 NOTE oj=0"});
}

// A value list and an ANY subquery end in the same kind of call, and the subquery scores 78 like
// an equality on this key.
TEST_F(OptimizeOrderTest, InListAndAnySubquery) {
    From("ORDERS");
    db->refs["NOTE"] = kKey8;
    OfferNode in_list;
    Offer(in_list, 0, "ORDERS", "NOTE", Expr_REL_IN);
    ASSERT_EQ(Run(&in_list), 0) << q_info;
    EXPECT_TRUE(Has("O2: Optim 0: AddInAccess (ORDERS.NOTE, #0)")) << Trace();

    // The second half starts over with one entry, so that its call list holds only its own
    // request.
    tables.clear();
    calls.clear();
    From("ORDERS");
    EXPR_QUERY_SET any;
    OfferNode where;
    // The optimiser needs the subquery node itself, because it sets opt_flag on it when the path
    // is made.
    Offer(where, 0, "ORDERS", "NOTE", Expr_QUERY_SET).value = &any;
    ASSERT_EQ(Run(&where), 0) << q_info;
    EXPECT_TRUE(Has("O2: Optim 0: AddInAccess ANY EQ (ORDERS.NOTE, #0)")) << Trace();
    EXPECT_TRUE(Has("O3: table [0] ORDERS, score = 79 (78 + 1)"));
    // The path reads the subquery's cached values.
    EXPECT_TRUE(any.opt_flag);
    EXPECT_EQ(calls, std::vector<std::string>{"in t0 #0 NOTE oj=0"});
}

// The search succeeds here and the failure comes from the database when the first path is
// requested. That request is recorded, so ExpectFailure, which wants no calls, does not fit.
// CUSTOMERS is never asked for, as the first refusal ends the run.
TEST_F(OptimizeOrderTest, RefusedPathLeavesNoPath) {
    From("ORDERS");
    From("CUSTOMERS");
    db->refs["C_ID"] = kKey4;
    db->refuse_paths = true;
    OfferNode where;
    Offer(where, 1, "CUSTOMERS", "C_ID", Expr_REL_EQ).occs = {IdxHdl{0}};
    EXPECT_EQ(Run(&where), -1);
    EXPECT_EQ(q_status, Q_FAILED);
    EXPECT_EQ(calls, std::vector<std::string>{"seq t0 #0 - oj=0"});
    EXPECT_EQ(tables[0].access, nullptr);
}

} // namespace
} // namespace engine_test
