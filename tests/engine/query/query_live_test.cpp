// Hand-built queries against a live stand-in server serving the query fixture (SHOP: CUSTOMERS and
// PRODUCTS masters, ORDERS detail on two paths): serial paths per FROM entry, joins, outer joins,
// aggregates, correlated subqueries and re-execution with new parameters; then the optimiser's chosen
// paths (key, chain of an outer-joined entry, full text) and the rows read through them.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/image/image_live.h"
#include "engine/query/optimize_where.h"
#include "engine/query/query_builder.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "expr/fts/expr_fts.h"
#include "expr/values/val_setup.h"

namespace query_test {
namespace {

using Rows = std::vector<std::string>;

// A statement whose every parameter is one text.
struct TextParam : SQLStmt {
    // The parameter number is ignored, and the value is built from the current text on each call,
    // so a test rebinds by changing text before the next Run.
    int GetParamValue(int, std::unique_ptr<VAL_ENTRY>* out) override {
        return SetupSTRING_VAL(out, text.c_str());
    }
    std::string text;
};

// Members are destroyed in reverse order of declaration: q goes before db_, so the database that
// its FROM entries refer to is still there while the query is torn down.
class QueryLiveTest : public image_test::ImageLive {
  protected:
    void SetUp() override {
        ImageLive::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests use db_ without
        // checking it again.
        ASSERT_TRUE(Start("0x4010", {}, VREX_SOURCE_DIR "/tests/fixtures/query"));
        db_ = OpenDirect("SHOP", 0);
        ASSERT_NE(db_, nullptr);
    }

    // An empty result alone does not tell a failed start from a query without rows. On a failed
    // start status holds q_status; otherwise it holds the status that ended the fetching,
    // Q_NOTFOUND at a normal end.
    Rows Run(SQLStmt* stmt = nullptr) {
        status = 0;
        if (q.Run(stmt) != 0) {
            status = q_status;
            return {};
        }
        return FetchAll(&q, &status);
    }

    std::unique_ptr<ImageDb6> db_;
    QuerySpec q;
    QueryBuilder b{&q};
    int status = 0;
};

TEST_F(QueryLiveTest, JoinDetailToMaster) {
    int o = b.From(db_.get(), "ORDERS");
    int c = b.From(db_.get(), "CUSTOMERS");
    b.Select(b.Col(o, "PROD"));
    b.Select(b.Col(c, "CITY"));
    // The QTY conjunct reads ORDERS alone, the other ties each remaining order to its customer.
    // Rows come in the order in which ORDERS is read, hence P3 before P1.
    q.where = And(Eq(b.Col(o, "QTY"), Int(1)), Eq(b.Col(c, "CUST"), b.Col(o, "CUST")));
    EXPECT_EQ(Run(), (Rows{"P3|Paris", "P1|Paris"}));
    EXPECT_EQ(status, Q_NOTFOUND);
}

TEST_F(QueryLiveTest, OuterJoinKeepsCustomersWithoutOrders) {
    int c = b.From(db_.get(), "CUSTOMERS");
    int o = b.From(db_.get(), "ORDERS", true);
    b.Select(b.Col(c, "CUST"));
    b.Select(b.Col(o, "QTY"));
    // The quantity test belongs to the ON condition, so it decides what matches and never removes
    // a customer. C03 has an order, but its quantity of 1 fails QTY > 2, so it gets the NULL row
    // just like C04, which has no orders. In WHERE the same test would drop both.
    q.joins.push_back({o, And(Eq(b.Col(o, "CUST"), b.Col(c, "CUST")), Gt(b.Col(o, "QTY"), Int(2)))});
    EXPECT_EQ(Run(), (Rows{"C01|3", "C02|5", "C03|-", "C04|-"}));
}

TEST_F(QueryLiveTest, AggregateAndParametersRebound) {
    int o = b.From(db_.get(), "ORDERS");
    b.Select(Count(b.Col(o, "QTY")));
    b.Select(Sum(b.Col(o, "QTY")));
    q.where = Eq(b.Col(o, "CUST"), Param(1));
    TextParam stmt;
    stmt.text = "C01";
    EXPECT_EQ(Run(&stmt), Rows{"3|6"});
    // This rerun follows a Close, the one for C02 below does not; both have to start with fresh
    // aggregates and the new parameter.
    q.Close();
    stmt.text = "C04";
    EXPECT_EQ(Run(&stmt), Rows{"0|0"}); // SUM over no rows is 0
    stmt.text = "C02";
    EXPECT_EQ(Run(&stmt), Rows{"1|5"});
}

TEST_F(QueryLiveTest, CorrelatedExistsOverDetail) {
    int c = b.From(db_.get(), "CUSTOMERS");
    b.Select(b.Col(c, "NAME"));
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* sub = b.Subquery(&sb);
    int o = sb->From(db_.get(), "ORDERS");
    sb->Select(sb->Col(o, "QTY"));
    // The subquery is judged anew for each customer. C01 and C02 have an order above 1; C03 and
    // C04 have none and drop out.
    sub->where = And(Eq(sb->Col(o, "CUST"), sb->OuterCol(c, "CUST")), Gt(sb->Col(o, "QTY"), Int(1)));
    q.where = Exists(sub);
    EXPECT_EQ(Run(), (Rows{"Smith", "smith"}));
    q.Close();
    EXPECT_EQ(Run(), (Rows{"Smith", "smith"}));
}

TEST_F(QueryLiveTest, ArrayElementsDatesAndRecordNumbers) {
    int o = b.From(db_.get(), "ORDERS");
    b.Select(b.Col(o, "ROWID"));
    b.Select(b.Col(o, "TAGS", 1));
    b.Select(b.Col(o, "DAY"));
    // Only element 0 is compared, while the selected element 1 is a separate reference to the same
    // column, so the row shows gift and not new.
    q.where = Eq(b.Col(o, "TAGS", 0), Str("new"));
    EXPECT_EQ(Run(), Rows{"1|gift|2024-01-05"});
}

TEST_F(QueryLiveTest, FromSubqueryAndScalarSubquery) {
    std::unique_ptr<QueryBuilder> sb;
    QuerySpec* from = b.Subquery(&sb);
    int o = sb->From(db_.get(), "ORDERS");
    // The title Q is the name by which the enclosing query refers to this column.
    sb->Select(sb->Col(o, "QTY"), "Q");
    from->where = Gt(sb->Col(o, "QTY"), Int(2));
    int f = b.FromQuery(from);
    std::unique_ptr<QueryBuilder> cb;
    QuerySpec* scalar = b.Subquery(&cb);
    int c = cb->From(db_.get(), "CUSTOMERS");
    // An aggregate without grouping gives exactly one row, which makes the subquery usable as a
    // single value.
    cb->Select(Count(cb->Col(c, "CUST")));
    b.Select(Add(b.Col(f, "Q"), Scalar(scalar)));
    // Quantities 5 and 3 pass QTY > 2, and each is added to the count of 4 customers: 5 + 4 = 9
    // and 3 + 4 = 7.
    EXPECT_EQ(Run(), (Rows{"9", "7"}));
    q.Close();
    EXPECT_EQ(Run(), (Rows{"9", "7"}));
}

// The optimiser's choice, then the rows read through the chosen paths.
class OptimizedLiveTest : public QueryLiveTest {
  protected:
    // Paths are chosen from the conditions as they stand, so the query has to be complete before
    // this call. A later plain Run() reuses the chosen paths without optimising again.
    Rows Optimized() {
        if (OptimizeWhere(&q) != 0) {
            status = q_status;
            return {};
        }
        return Run();
    }
    // As a fixture member the capture is already active when the test body optimises its query.
    engine_test::TraceCapture trace{"O2"};
};

TEST_F(OptimizedLiveTest, DetailScannedMasterByKey) {
    int o = b.From(db_.get(), "ORDERS");
    int c = b.From(db_.get(), "CUSTOMERS");
    b.Select(b.Col(o, "PROD"));
    b.Select(b.Col(c, "CITY"));
    // Once an order is positioned, its CUST value supplies the key for CUSTOMERS, so the master
    // needs no scan of its own. ORDERS is read sequentially and its QTY conjunct filters the rows.
    q.where = And(Eq(b.Col(o, "QTY"), Int(1)), Eq(b.Col(c, "CUST"), b.Col(o, "CUST")));
    EXPECT_EQ(Optimized(), (Rows{"P3|Paris", "P1|Paris"}));
    EXPECT_EQ(status, Q_NOTFOUND);
    EXPECT_TRUE(trace.has_line("O2: Optim 0: AddSeqAccess (ORDERS, #0, 0)")) << trace.text();
    EXPECT_TRUE(trace.has_line("O2: Optim 1: AddRelAccess EQ (CUSTOMERS.CUST, #1)"));
    EXPECT_EQ(q.access_order, (std::vector<int>{0, 1}));
    // Run again through the same paths.
    EXPECT_EQ(Run(), (Rows{"P3|Paris", "P1|Paris"}));
}

TEST_F(OptimizedLiveTest, OuterJoinedDetailByItsChain) {
    int c = b.From(db_.get(), "CUSTOMERS");
    int o = b.From(db_.get(), "ORDERS", true);
    b.Select(b.Col(c, "CUST"));
    b.Select(b.Col(o, "QTY"));
    // Only the CUST equality can position the chain. QTY > 2 is left to be tested on the chain's
    // rows, and the result has to equal that of the unoptimised outer join.
    q.joins.push_back({o, And(Eq(b.Col(o, "CUST"), b.Col(c, "CUST")), Gt(b.Col(o, "QTY"), Int(2)))});
    EXPECT_EQ(Optimized(), (Rows{"C01|3", "C02|5", "C03|-", "C04|-"}));
    EXPECT_TRUE(trace.has_line("O2: Optim 1: AddRelAccess EQ (ORDERS.CUST, #1, OJ)")) << trace.text();
}

TEST_F(OptimizedLiveTest, MasterByKeyAndFullText) {
    int c = b.From(db_.get(), "CUSTOMERS");
    b.Select(b.Col(c, "CITY"));
    // The key is a constant, so the path depends on no other FROM entry.
    q.where = Eq(b.Col(c, "CUST"), Str("C02"));
    EXPECT_EQ(Optimized(), (Rows{"Rome"}));
    EXPECT_TRUE(trace.has_line("O2: Optim 0: AddRelAccess EQ (CUSTOMERS.CUST, #0)")) << trace.text();

    QuerySpec fq;
    QueryBuilder fb{&fq};
    int p = fb.From(db_.get(), "PRODUCTS");
    fb.Select(fb.Col(p, "PROD"));
    auto fts = std::make_unique<EXPR_FTS>();
    fts->SetName("DESCR");
    ValPtr text;
    ASSERT_EQ(SetupSTRING_VAL(&text, "red"), 0);
    fts->SetArgument(std::move(text));
    fq.where = std::move(fts);
    ASSERT_EQ(OptimizeWhere(&fq), 0) << q_info;
    EXPECT_TRUE(trace.has_line("O2: Optim 0: AddFtsAccess (PRODUCTS, #0, 0)")) << trace.text();
    ASSERT_EQ(fq.Run(nullptr), 0) << q_info;
    int st = 0;
    Rows rows = FetchAll(&fq, &st);
    // The rows are sorted because the test does not rely on the order in which a full-text search
    // delivers them.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Rows{"P1", "P3"}));
}

TEST_F(OptimizedLiveTest, CaseInsensitiveIndexThenPathIntoTheDetail) {
    int o = b.From(db_.get(), "ORDERS");
    int c = b.From(db_.get(), "CUSTOMERS");
    b.Select(b.Col(o, "PROD"));
    b.Select(b.Col(c, "NAME"));
    // The constant NAME makes CUSTOMERS the better start, and its CUST then leads into ORDERS,
    // which reverses the FROM order. The data has both Smith and smith; without the exact
    // comparison on the row, the orders of Smith would be returned too.
    q.where = And(Eq(b.Col(c, "CUST"), b.Col(o, "CUST")), Eq(b.Col(c, "NAME"), Str("smith")));
    // The row test keeps the case-sensitive comparison whatever the index ignores.
    EXPECT_EQ(Optimized(), Rows{"P2|smith"});
    EXPECT_EQ(q.access_order, (std::vector<int>{1, 0}));
    EXPECT_TRUE(trace.has_line("O2: Optim 0: AddRelAccess EQ (CUSTOMERS.NAME, #1)")) << trace.text();
    EXPECT_TRUE(trace.has_line("O2: Optim 1: AddRelAccess EQ (ORDERS.CUST, #0)"));
    q.Close();
    EXPECT_EQ(Run(), Rows{"P2|smith"});
}

TEST_F(OptimizedLiveTest, BoundSearchTextRefusedWhenTheRunStarts) {
    int p = b.From(db_.get(), "PRODUCTS");
    b.Select(b.Col(p, "PROD"));
    auto fts = std::make_unique<EXPR_FTS>();
    fts->SetName("DESCR");
    ExprPtr param = Param(1);
    // SetArgument takes a value pointer while Param returns an expression pointer. The cast relies
    // on the parameter node being a VAL_ENTRY, and release() hands over ownership so that the node
    // is deleted once.
    fts->SetArgument(ValPtr(static_cast<VAL_ENTRY*>(param.release())));
    q.where = std::move(fts);
    TextParam stmt;
    // Optimising succeeds while the parameter has no value yet, so the search text can only be
    // judged when Run binds it.
    ASSERT_EQ(OptimizeWhere(&q), 0) << q_info;
    stmt.text = "red)";
    EXPECT_EQ(Run(&stmt), Rows{});
    EXPECT_EQ(status, Q_INVEXPR);
    EXPECT_STREQ(q_info, "MATCHES argument has unbalanced parentheses");
    // A refused run leaves the query usable: the next one needs neither Close nor another
    // optimisation.
    stmt.text = "red";
    Rows rows = Run(&stmt);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Rows{"P1", "P3"}));
}

} // namespace
} // namespace query_test
