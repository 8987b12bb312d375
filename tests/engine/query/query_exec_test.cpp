// The query executor over memory rows: rows without FROM, constant and partial WHERE conditions,
// joins and outer joins, aggregates over the whole result, subqueries, parameters, re-execution,
// and failures of the access paths.
#include <gtest/gtest.h>

#include "engine/query/query_builder.h"
#include "engine/query/rows_db.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"

namespace query_test {
namespace {

using Rows = std::vector<std::string>;

class QueryExecTest : public ::testing::Test {
  protected:
    // A: K#, X#, NAME; B: K#, Y#; C: K#, Z#; E: K# with no rows.
    RowsDb db{{
        {"A",
         {"K#", "X#", "NAME"},
         {{I(1), I(1), S("one")}, {I(2), I(2), S("two")}, {I(3), N(), S("three")}}},
        {"B", {"K#", "Y#"}, {{I(1), I(10)}, {I(1), I(11)}, {I(3), N()}}},
        {"C", {"K#", "Z#"}, {{I(10), I(100)}, {I(11), I(110)}}},
        {"E", {"K#"}, {}},
    }};
    QuerySpec q;
    QueryBuilder b{&q};

    Rows Run(SQLStmt* stmt = nullptr) {
        status = 0;
        if (q.Run(stmt) != 0) {
            status = q_status;
            return {};
        }
        return FetchAll(&q, &status);
    }
    int status = 0;
};

TEST_F(QueryExecTest, WithoutFromOneRowThenEnd) {
    b.Select(Add(Int(1), Int(2)));
    EXPECT_EQ(Run(), Rows{"3"});
    EXPECT_EQ(status, Q_NOTFOUND);
    EXPECT_NE(q.Fetch(), 0);
    EXPECT_EQ(q_status, Q_NOTFOUND);
    // Another execution has its row again.
    EXPECT_EQ(Run(), Rows{"3"});
}

TEST_F(QueryExecTest, ConstantFalseWhereStartsNoPath) {
    int a = b.From(&db, "A");
    b.Select(b.Col(a, "K#"));
    q.where = Eq(Int(1), Int(0));
    EXPECT_EQ(Run(), Rows{});
    EXPECT_EQ(status, Q_NOTFOUND);
    EXPECT_TRUE(db.log.empty());
}

TEST_F(QueryExecTest, ConstantTrueWhereIsSettledOnce) {
    int a = b.From(&db, "A");
    b.Select(b.Col(a, "K#"));
    q.where = Eq(Int(1), Int(1));
    EXPECT_EQ(Run(), (Rows{"1", "2", "3"}));
    EXPECT_EQ(q.where_val, 1);
}

TEST_F(QueryExecTest, WhereFiltersAndNullRejects) {
    int a = b.From(&db, "A");
    b.Select(b.Col(a, "NAME"));
    // X is NULL in the third row: the comparison is NULL and the row is not returned.
    q.where = Lt(b.Col(a, "X#"), Int(5));
    EXPECT_EQ(Run(), (Rows{"one", "two"}));
}

TEST_F(QueryExecTest, NonTruthConditionEndsTheStatement) {
    int a = b.From(&db, "A");
    b.Select(b.Col(a, "K#"));
    q.where = b.Col(a, "NAME");
    EXPECT_EQ(Run(), Rows{});
    EXPECT_EQ(status, Q_INVEXPR);
}

TEST_F(QueryExecTest, JoinRejectsOuterRowBeforeStartingInner) {
    int a = b.From(&db, "A");
    int bb = b.From(&db, "B");
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(bb, "Y#"));
    q.where = And(Eq(b.Col(a, "X#"), Int(1)), Eq(b.Col(bb, "K#"), b.Col(a, "K#")));
    EXPECT_EQ(Run(), (Rows{"1|10", "1|11"}));
    // A's second row is rejected before B starts for it; the third (X NULL) goes down.
    EXPECT_EQ(db.Table("B").starts, 2);
}

TEST_F(QueryExecTest, NullConjunctAtOuterLevelDescends) {
    int a = b.From(&db, "A");
    int bb = b.From(&db, "B");
    b.Select(b.Col(a, "K#"));
    // X > 0 is NULL for the third row of A: that row is not rejected early, B starts for it, and
    // its combinations stay NULL at the innermost level.
    q.where = And(Gt(b.Col(a, "X#"), Int(0)), Eq(b.Col(bb, "K#"), Int(3)));
    EXPECT_EQ(Run(), (Rows{"1", "2"}));
    EXPECT_EQ(db.Table("B").starts, 3);
}

TEST_F(QueryExecTest, UnloadedInnerColumnNeverDecidesAtOuterLevel) {
    int a = b.From(&db, "A");
    int c = b.From(&db, "C");
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(c, "Z#"));
    // Z is never NULL: judged before C is positioned, IS NULL would let a first C row through.
    q.where = IsNull(b.Col(c, "Z#"));
    EXPECT_EQ(Run(), Rows{});
    EXPECT_EQ(db.Table("C").starts, 3);
}

TEST_F(QueryExecTest, CrossJoinInJoinOrder) {
    int a = b.From(&db, "A");
    int c = b.From(&db, "C");
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(c, "K#"));
    q.where = Lt(b.Col(a, "K#"), Int(3));
    EXPECT_EQ(Run(), (Rows{"1|10", "1|11", "2|10", "2|11"}));
}

struct OuterCase {
    const char* name;
    int on; // which ON condition
    Rows rows;
};

class OuterJoinTest : public QueryExecTest, public ::testing::WithParamInterface<OuterCase> {};

TEST_P(OuterJoinTest, OnConditions) {
    int a = b.From(&db, "A");
    int bb = b.From(&db, "B", true);
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(bb, "Y#"));
    switch (GetParam().on) {
    case 0: // plain match
        q.joins.push_back({bb, Eq(b.Col(bb, "K#"), b.Col(a, "K#"))});
        break;
    case 1: // never true: every A row keeps one NULL row
        q.joins.push_back({bb, Eq(b.Col(bb, "K#"), Int(99))});
        break;
    case 2: // NULL for the B row of K 3: rejected, A's row 3 gets the NULL row
        q.joins.push_back({bb, And(Eq(b.Col(bb, "K#"), b.Col(a, "K#")), Gt(b.Col(bb, "Y#"), Int(0)))});
        break;
    case 3: // a conjunct on the preserved side only: A's rows stay, unmatched with NULLs
        q.joins.push_back({bb, And(Eq(b.Col(bb, "K#"), b.Col(a, "K#")), Eq(b.Col(a, "X#"), Int(1)))});
        break;
    }
    EXPECT_EQ(Run(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OuterJoinTest,
    ::testing::Values(OuterCase{"match", 0, {"1|10", "1|11", "2|-", "3|-"}},
                      OuterCase{"on_false", 1, {"1|-", "2|-", "3|-"}},
                      OuterCase{"on_null", 2, {"1|10", "1|11", "2|-", "3|-"}},
                      OuterCase{"preserved_conjunct", 3, {"1|10", "1|11", "2|-", "3|-"}}),
    [](const ::testing::TestParamInfo<OuterCase>& info) { return std::string(info.param.name); });

TEST_F(QueryExecTest, OnOfAnInnerJoinFiltersLikeWhere) {
    int a = b.From(&db, "A");
    int bb = b.From(&db, "B");
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(bb, "Y#"));
    q.joins.push_back({bb, Eq(b.Col(bb, "K#"), b.Col(a, "K#"))});
    EXPECT_EQ(Run(), (Rows{"1|10", "1|11", "3|-"}));
}

TEST_F(QueryExecTest, OnConditionThatIsNoTruthValueEndsTheStatement) {
    int a = b.From(&db, "A");
    int bb = b.From(&db, "B", true);
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(bb, "Y#"));
    // A conjunct over the preserved entry only is judged on B's rows.
    q.joins.push_back({bb, b.Col(a, "NAME")});
    EXPECT_EQ(Run(), Rows{});
    EXPECT_EQ(status, Q_INVEXPR);
}

struct ChainCase {
    const char* name;
    int c_on; // which ON condition brings C in
    Rows rows;
};

class ChainedOuterJoinTest : public QueryExecTest, public ::testing::WithParamInterface<ChainCase> {};

// A LEFT JOIN B ON B.K# = A.K# LEFT JOIN C ON ...: C's ON decides only whether C joins a row of
// A and B; a conjunct of it that reads no column of C never drops or NULL-extends B's rows.
TEST_P(ChainedOuterJoinTest, OnRestrictsOnlyItsOwnJoin) {
    int a = b.From(&db, "A");
    int bb = b.From(&db, "B", true);
    int c = b.From(&db, "C", true);
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(bb, "Y#"));
    b.Select(b.Col(c, "Z#"));
    q.joins.push_back({bb, Eq(b.Col(bb, "K#"), b.Col(a, "K#"))});
    ExprPtr match = Eq(b.Col(c, "K#"), b.Col(bb, "Y#"));
    switch (GetParam().c_on) {
    case 0:
        q.joins.push_back({c, std::move(match)});
        break;
    case 1: // a constant that is false
        q.joins.push_back({c, And(std::move(match), Eq(Int(1), Int(0)))});
        break;
    case 2: // a column of B
        q.joins.push_back({c, And(std::move(match), Eq(b.Col(bb, "Y#"), Int(10)))});
        break;
    case 3: // a column of A only
        q.joins.push_back({c, And(std::move(match), Eq(b.Col(a, "X#"), Int(2)))});
        break;
    }
    EXPECT_EQ(Run(), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainedOuterJoinTest,
    ::testing::Values(ChainCase{"match", 0, {"1|10|100", "1|11|110", "2|-|-", "3|-|-"}},
                      ChainCase{"constant_false", 1, {"1|10|-", "1|11|-", "2|-|-", "3|-|-"}},
                      ChainCase{"middle_column", 2, {"1|10|100", "1|11|-", "2|-|-", "3|-|-"}},
                      ChainCase{"first_column", 3, {"1|10|-", "1|11|-", "2|-|-", "3|-|-"}}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST_F(QueryExecTest, WhereOverOuterJoinSeesNullRow) {
    int a = b.From(&db, "A");
    int bb = b.From(&db, "B", true);
    b.Select(b.Col(a, "K#"));
    q.joins.push_back({bb, Eq(b.Col(bb, "K#"), b.Col(a, "K#"))});
    q.where = IsNull(b.Col(bb, "K#"));
    EXPECT_EQ(Run(), Rows{"2"});
}

TEST_F(QueryExecTest, AggregatesOverRowsAndOverNoRows) {
    int a = b.From(&db, "A");
    b.Select(Count(b.Col(a, "X#")));
    b.Select(Sum(b.Col(a, "K#")));
    EXPECT_EQ(Run(), Rows{"2|6"});
    EXPECT_EQ(q.GetNumResultRows(), 1);
    EXPECT_EQ(status, Q_NOTFOUND);

    QuerySpec e;
    QueryBuilder eb{&e};
    int t = eb.From(&db, "E");
    eb.Select(Count(eb.Col(t, "K#")));
    ASSERT_EQ(e.Run(nullptr), 0);
    int st = 0;
    EXPECT_EQ(FetchAll(&e, &st), Rows{"0"});
    EXPECT_EQ(st, Q_NOTFOUND);
}

TEST_F(QueryExecTest, AggregateOverNoRowsAfterAnExecutionWithRows) {
    int a = b.From(&db, "A");
    b.Select(Count(b.Col(a, "K#")));
    b.Select(Sum(b.Col(a, "K#")));
    q.where = Lt(b.Col(a, "K#"), Param(1));
    ParamStmt stmt;
    stmt.params = {3};
    EXPECT_EQ(Run(&stmt), Rows{"2|3"});
    stmt.params = {0};
    // SUM over no rows is 0, not the earlier sum and not NULL.
    EXPECT_EQ(Run(&stmt), Rows{"0|0"});
}

TEST_F(QueryExecTest, ConstantFalseWhereAggregateHasItsRowWithoutPaths) {
    int a = b.From(&db, "A");
    b.Select(Count(b.Col(a, "K#")));
    q.where = Eq(Int(1), Int(0));
    EXPECT_EQ(Run(), Rows{"0"});
    EXPECT_EQ(status, Q_NOTFOUND);
    EXPECT_TRUE(db.log.empty());
}

TEST_F(QueryExecTest, HavingDropsTheAggregateRow) {
    int a = b.From(&db, "A");
    b.Select(Count(b.Col(a, "K#")));
    q.having = Gt(Int(0), Int(1));
    EXPECT_EQ(Run(), Rows{});
    EXPECT_EQ(status, Q_NOTFOUND);
}

TEST_F(QueryExecTest, ParametersRebindOnEachExecution) {
    int a = b.From(&db, "A");
    b.Select(b.Col(a, "NAME"));
    // The subquery's parameter is bound by the same execution.
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* sub = b.Subquery(&sb);
    int t = sb->From(&db, "B");
    sb->Select(sb->Col(t, "Y#"));
    sub->where = Eq(sb->Col(t, "Y#"), Param(2));
    q.where = And(Eq(b.Col(a, "K#"), Param(1)), Exists(sub));
    ParamStmt stmt;
    stmt.params = {1, 10};
    EXPECT_EQ(Run(&stmt), Rows{"one"});
    stmt.params = {2, 11};
    EXPECT_EQ(Run(&stmt), Rows{"two"});
    stmt.params = {2, 12};
    EXPECT_EQ(Run(&stmt), Rows{});
}

TEST_F(QueryExecTest, CorrelatedSubquery) {
    int a = b.From(&db, "A");
    b.Select(b.Col(a, "K#"));
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* sub = b.Subquery(&sb);
    int t = sb->From(&db, "B");
    sb->Select(sb->Col(t, "Y#"));
    sub->where = Eq(sb->Col(t, "K#"), sb->OuterCol(a, "K#"));
    q.where = Exists(sub);
    EXPECT_TRUE(sub->IsCorrelated());
    EXPECT_EQ(Run(), (Rows{"1", "3"}));
    EXPECT_EQ(db.Table("B").starts, 3);
    FieldInfo info;
    EXPECT_EQ(sub->GetFirstColumnInfo(&info), 0);
    EXPECT_EQ(info.type, FldType_Int);

    // Before the outer row is loaded the subquery's outer column is not there yet.
    ASSERT_EQ(q.Run(nullptr), 0);
    EXPECT_FALSE(sub->LinksUnchanged());
    ASSERT_EQ(q.Fetch(), 0);
    EXPECT_TRUE(sub->LinksUnchanged());
}

TEST_F(QueryExecTest, ScalarSubqueryRunsOncePerExecution) {
    int a = b.From(&db, "A");
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* sub = b.Subquery(&sb);
    int t = sb->From(&db, "C");
    sb->Select(sb->Col(t, "Z#"));
    b.Select(Add(b.Col(a, "K#"), Scalar(sub)));
    EXPECT_EQ(Run(), (Rows{"101", "102", "103"}));
    EXPECT_EQ(db.Table("C").starts, 1);
}

TEST_F(QueryExecTest, UncorrelatedSubqueryWithoutRowsIsClosed) {
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* sub = b.Subquery(&sb);
    int t = sb->From(&db, "E");
    sb->Select(sb->Col(t, "K#"));
    VAL_ENTRY* out = nullptr;
    EXPECT_EQ(sub->SubqueryFirst(&out), Q_NOTFOUND);
    EXPECT_EQ(db.log.back(), "reset E");
}

TEST_F(QueryExecTest, FromSubquery) {
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* sub = b.Subquery(&sb);
    int t = sb->From(&db, "B");
    sb->Select(sb->Col(t, "Y#"), "V");
    sub->where = Gt(sb->Col(t, "Y#"), Int(9));
    int f = b.FromQuery(sub);
    b.Select(Add(b.Col(f, "V"), Int(1)));
    EXPECT_EQ(Run(), (Rows{"11", "12"}));
    EXPECT_EQ(status, Q_NOTFOUND);
    q.Close();
    EXPECT_EQ(db.log.back(), "reset B");
    EXPECT_EQ(Run(), (Rows{"11", "12"}));
}

TEST_F(QueryExecTest, OuterWhereReadsTheFromSubquerysNullAsLoaded) {
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* sub = b.Subquery(&sb);
    int t = sb->From(&db, "B");
    sb->Select(sb->Col(t, "K#"), "K");
    sb->Select(sb->Col(t, "Y#"), "Y");
    int f = b.FromQuery(sub);
    b.Select(b.Col(f, "K"));
    q.where = IsNull(b.Col(f, "Y"));
    EXPECT_EQ(Run(), (Rows{"3"}));
    EXPECT_EQ(status, Q_NOTFOUND);
}

TEST_F(QueryExecTest, CloseResetsPathsAndRunStartsOver) {
    int a = b.From(&db, "A");
    int c = b.From(&db, "C");
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(c, "K#"));
    ASSERT_EQ(q.Run(nullptr), 0);
    ASSERT_EQ(q.Fetch(), 0);
    q.Close();
    EXPECT_EQ(db.resets, 2);
    EXPECT_EQ(Run(), (Rows{"1|10", "1|11", "2|10", "2|11", "3|10", "3|11"}));
}

struct FailCase {
    const char* name;
    int init, start_c, fetch_c;
};

class PathFailureTest : public QueryExecTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(PathFailureTest, ReportedAsFailed) {
    int a = b.From(&db, "A");
    int c = b.From(&db, "C");
    b.Select(b.Col(a, "K#"));
    b.Select(b.Col(c, "K#"));
    db.fail_init = GetParam().init;
    db.Table("C").fail_start = GetParam().start_c;
    db.Table("C").fail_fetch = GetParam().fetch_c;
    Rows rows = Run();
    EXPECT_EQ(status, Q_FAILED);
    EXPECT_LE(rows.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathFailureTest,
                         ::testing::Values(FailCase{"init", 2, 0, 0}, FailCase{"inner_start", 0, 2, 0},
                                           FailCase{"inner_fetch", 0, 0, 3}),
                         [](const ::testing::TestParamInfo<FailCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(QueryExecTest, GroupedQueryGivesItsKeysAndReportsAPathFailure) {
    int a = b.From(&db, "A");
    b.Select(b.Col(a, "X#"));
    auto g = std::make_unique<GroupItem>();
    g->col_idx = 1;
    q.AddGroup(std::move(g));
    EXPECT_EQ(Run(), (Rows{"-", "1", "2"}));
    EXPECT_EQ(q.GetNumResultRows(), 3);
    // A failure while the group pass reads ends the execution.
    db.Table("A").fail_fetch = db.Table("A").fetches + 2;
    EXPECT_EQ(Run(), Rows{});
    EXPECT_EQ(status, Q_FAILED);
}

TEST_F(QueryExecTest, TracesCarryTheirTag) {
    engine_test::TraceCapture trace("K2");
    b.Select(Int(7));
    EXPECT_EQ(Run(), Rows{"7"});
    EXPECT_NE(q.Fetch(), 0);
    EXPECT_TRUE(trace.contains("InitiateAccess no FROM clause [qrspec:"));
    EXPECT_TRUE(trace.contains("GetVRow no FROM clause .. OK [qrspec:"));
    EXPECT_TRUE(trace.contains("GetVRow no FROM clause .. EOF [qrspec:"));
    EXPECT_TRUE(trace.contains("fetch record ... [qrspec:"));
    EXPECT_TRUE(trace.contains("fetch: EOF [qrspec:"));
}

} // namespace
} // namespace query_test
