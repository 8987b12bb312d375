// SQL run end to end through the engine interface against the stand-in server's demo database:
// parse, resolve, optimise, run and fetch through vrex_exec_direct.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/stmt/live_rows.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

class ExecDirectLive : public OrdersLive {
  protected:
    RowList Run(const char* text, int* status) { return run_rows(text, status); }
};

TEST_F(ExecDirectLive, SelectReturnsTheDemoRows) {
    int status = 0;
    EXPECT_EQ(Run("SELECT cust_no, city FROM customers WHERE country = 'FR'", &status),
              (RowList{"C1003|Lyon"}));
    EXPECT_EQ(status, Q_NOTFOUND) << q_info;
    // A join from the detail to its master by key, and a correlated subquery.
    EXPECT_EQ(Run("SELECT o.order_no, c.city FROM orders o, customers c WHERE o.cust_no = c.cust_no AND "
                  "o.order_no = "
                  "5002",
                  &status),
              (RowList{"5002|Lyon"}));
    EXPECT_EQ(status, Q_NOTFOUND) << q_info;
    RowList with_orders =
        Run("SELECT cust_no FROM customers c WHERE EXISTS (SELECT order_no FROM orders o WHERE "
            "o.cust_no = c.cust_no AND o.order_no = 5001)",
            &status);
    EXPECT_EQ(with_orders, (RowList{"C1001"}));
    EXPECT_EQ(status, Q_NOTFOUND) << q_info;
}

TEST_F(ExecDirectLive, ResultColumnsOfOneTableAndOfAJoin) {
    int hdl = -1, params = 0;
    ASSERT_EQ(vrex_prepare("SELECT * FROM customers", &hdl, &params), 0) << q_info;
    int n = vrex_num_result_columns(hdl);
    ASSERT_EQ(n, 6);
    ResultColumnDesc d;
    ASSERT_EQ(vrex_result_column(hdl, 0, &d), 0);
    EXPECT_STREQ(d.owner, "ORDERS");
    EXPECT_STREQ(d.table, "CUSTOMERS");
    EXPECT_STREQ(d.name, "CUST_NO");
    EXPECT_EQ(d.type, VREX_VARCHAR);
    EXPECT_EQ(d.length, 8);
    EXPECT_EQ(d.updatable, 1);
    // The record number closes a lone '*' and is never updatable.
    ASSERT_EQ(vrex_result_column(hdl, n - 1, &d), 0);
    EXPECT_STREQ(d.name, "ROWID");
    EXPECT_EQ(d.updatable, 0);
    vrex_drop_stmt(hdl);

    ASSERT_EQ(vrex_prepare("SELECT c.name, o.order_no FROM orders o, customers c WHERE o.cust_no = c.cust_no",
                           &hdl, &params),
              0)
        << q_info;
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(vrex_result_column(hdl, i, &d), 0);
        EXPECT_EQ(d.owner, nullptr);
        EXPECT_EQ(d.table, nullptr);
        EXPECT_EQ(d.updatable, 0);
    }
    vrex_drop_stmt(hdl);
}

// Views over the demo tables: a view over a join, one view twice in a query, the outer join a
// view carries, and two views that both carry one.
TEST_F(ExecDirectLive, ViewsJoinAndRepeat) {
    int status = 0;
    for (const char* def : {
             // Items titled by their text ("o.order_no"): the column-name list names them.
             "CREATE VIEW cust_orders (order_no, name, city) AS SELECT o.order_no, c.name, c.city FROM "
             "orders o, customers c "
             "WHERE o.cust_no = c.cust_no",
             "CREATE VIEW open_orders AS SELECT order_no, cust_no FROM orders WHERE status = 'O'",
             "CREATE VIEW with_orders AS SELECT c.cust_no AS cust_no, o.order_no AS order_no FROM customers "
             "c "
             "LEFT OUTER JOIN "
             "orders o ON c.cust_no = o.cust_no",
         }) {
        Run(def, &status);
        ASSERT_EQ(status, Q_NOTFOUND) << def << ": " << q_info;
    }
    struct Case {
        const char* sql;
        RowList rows;
    } cases[] = {
        {"SELECT order_no, city FROM cust_orders WHERE order_no = 5002", {"5002|Lyon"}},
        {"SELECT city FROM cust_orders WHERE name = 'Kettle River Supply' AND order_no > 5004", {"Winnipeg"}},
        // One view twice: its tables at two places in the query.
        {"SELECT x.order_no, y.cust_no FROM open_orders x, open_orders y WHERE x.cust_no = y.cust_no",
         {"5004|C1004", "5005|C1002"}},
        {"SELECT a.city, b.order_no FROM cust_orders a, cust_orders b WHERE a.order_no = 5003 AND "
         "b.order_no = a.order_no",
         {"Bergen|5003"}},
        // The view's outer join keeps a customer without orders.
        {"SELECT cust_no, order_no FROM with_orders WHERE cust_no = 'C1005'", {"C1005|-"}},
    };
    for (const Case& c : cases) {
        RowList rows = Run(c.sql, &status);
        EXPECT_EQ(rows, c.rows) << c.sql;
        EXPECT_EQ(status, Q_NOTFOUND) << c.sql << ": " << q_info;
    }
    int hdl = -1, params = 0;
    {
        engine_test::TraceCapture capture("Y2");
        EXPECT_NE(vrex_prepare("SELECT a.cust_no FROM with_orders a, with_orders b", &hdl, &params), 0);
        EXPECT_EQ(q_status, Q_INVREL);
        EXPECT_STREQ(q_info, "Multiple join conditions not implemented");
        EXPECT_TRUE(capture.has_line("Y2: Parser::ResolveTableList: view = WITH_ORDERS (2 tables)"))
            << capture.text();
        EXPECT_TRUE(capture.has_line("Y2: Parser::ResolveSelList: Multiple join conditions not implemented"));
        EXPECT_TRUE(capture.has_line("Y2:  view = WITH_ORDERS"));
    }
    // DELETE needs one table after the view's tables are in.
    EXPECT_NE(vrex_prepare("DELETE FROM cust_orders WHERE order_no = 5001", &hdl, &params), 0);
    EXPECT_EQ(q_status, Q_INVREL);
    EXPECT_STREQ(q_info, "DELETE through a view of 2 tables not supported");
}

// A prepared statement keeps the view it expanded: DROP VIEW takes the name away, the statement
// still runs.
TEST_F(ExecDirectLive, PreparedStatementOutlivesDropView) {
    int status = 0;
    Run("CREATE VIEW lyon AS SELECT cust_no, name FROM customers WHERE city = 'Lyon'", &status);
    ASSERT_EQ(status, Q_NOTFOUND) << q_info;
    int hdl = -1, params = 0;
    ASSERT_EQ(vrex_prepare("SELECT cust_no FROM lyon", &hdl, &params), 0) << q_info;
    Run("DROP VIEW lyon", &status);
    ASSERT_EQ(status, Q_NOTFOUND) << q_info;
    Run("SELECT cust_no FROM lyon", &status);
    EXPECT_EQ(status, Q_INVREL);
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(vrex_execute(hdl, nullptr), 0) << q_info;
        ASSERT_EQ(vrex_fetch(hdl), 0) << q_info;
        ResultValue v;
        ASSERT_EQ(vrex_get_result(hdl, 0, &v), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(v.data), 5), "C1003");
        EXPECT_NE(vrex_fetch(hdl), 0);
        EXPECT_EQ(q_status, Q_NOTFOUND);
        vrex_close_stmt(hdl);
    }
    EXPECT_EQ(vrex_drop_stmt(hdl), 0);
}

} // namespace
} // namespace image_test
