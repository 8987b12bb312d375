// SQL run end to end through the engine interface against the stand-in server's demo database:
// parse, resolve, optimise, run and fetch through vrex_exec_direct.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/image/image_live.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

using RowList = std::vector<std::string>;

class ExecDirectLive : public ImageLive {
  protected:
    void SetUp() override {
        ImageLive::SetUp();
        nls_set_charset("ISO8859-1"); // the scanner's character classes
        ASSERT_TRUE(Start());
        ASSERT_EQ(vrex_open_db("IMAGE6", Path("ORDERS").c_str(), 0, 0, nullptr, nullptr, nullptr), 0)
            << q_info;
    }

    // Runs text and fetches every row as its text columns joined by '|'; *status is the fetch
    // status that ended it, or the failure of the execution.
    RowList Run(const char* text, int* status) {
        RowList rows;
        int hdl = -1;
        if (vrex_exec_direct(text, nullptr, &hdl) != 0) {
            *status = q_status;
            return rows;
        }
        int n = vrex_num_result_columns(hdl);
        while (vrex_fetch(hdl) == 0) {
            std::string row;
            for (int i = 0; i < n; i++) {
                ResultValue v;
                EXPECT_EQ(vrex_get_result(hdl, i, &v), 0);
                if (i > 0)
                    row += '|';
                if (v.null_flag != 0) {
                    row += '-';
                } else if (v.type == VREX_INTEGER) {
                    int32_t x = 0;
                    std::memcpy(&x, v.data, sizeof x);
                    row += std::to_string(x);
                } else {
                    row +=
                        std::string(static_cast<const char*>(v.data),
                                    strnlen(static_cast<const char*>(v.data), static_cast<size_t>(v.size)));
                }
            }
            rows.push_back(row);
        }
        *status = q_status;
        vrex_drop_stmt(hdl);
        return rows;
    }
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

} // namespace
} // namespace image_test
