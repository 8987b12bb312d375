// The host's engine access against the live stack: statements run as texts, then the current
// statement read column by column, value by value, heading by heading and line by line, and the
// answers after a failed statement or with another device.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "err_items.h"
#include "report/mgmt/api.h"
#include "report/mgmt/engine_state.h"
#include "report/support/report_stack.h"
#include "report/util/debug.h"
#include "scanned_columns.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class RptApiLive : public ::testing::Test {
  protected:
    void SetUp() override {
        rpt_test::forget_scanned_columns();
        env_.set("VREX_OPTIONS", nullptr);
        ASSERT_TRUE(stack_.Start());
        ASSERT_EQ(rpt::api_init(), 0);
    }
    void TearDown() override {
        rpt::api_exit();
        rpt::debug_init("", nullptr);
    }

    int exec(const std::string& text) { return rpt::api_exec(text.data(), static_cast<int>(text.size())); }
    // The host starts without a default user: the data source's own login is used.
    void open() {
        ASSERT_EQ(exec("CONNECT TO '" + stack_.dsn() + "', 'PWD=fredpw', 'UID=fred';"), 0) << items();
    }
    std::string items() const { return rpt_test::items_of(*rpt::qsession); }
    static std::string explain() {
        char buf[1024];
        rpt::api_explain(buf, sizeof buf, 0);
        return buf;
    }
    static std::string value(int n, int kind = rpt::API_KIND_TEXT) {
        rpt::ApiValue v;
        EXPECT_EQ(rpt::api_get_value(n, kind, &v), 0) << explain();
        return v.text;
    }
    // The status of every reader of the current statement, in a fixed order.
    static std::vector<int> reader_statuses() {
        int count = 0;
        rpt::ApiColInfo info;
        rpt::ApiValue v;
        char line[64];
        return {rpt::api_col_count(&count),
                rpt::api_col_info(1, &info),
                rpt::api_get_value(1, 'c', &v),
                rpt::api_fetch(),
                rpt::api_hdrline(1, line, sizeof line),
                rpt::api_nextrow(line, sizeof line)};
    }
    // Every line api_nextrow gives until the end, each with the status of its line.
    static std::vector<std::pair<int, std::string>> all_rows() {
        std::vector<std::pair<int, std::string>> out;
        char line[256];
        for (int guard = 0; guard < 100; ++guard) {
            const int rc = rpt::api_nextrow(line, sizeof line);
            if (rc != 0) {
                EXPECT_EQ(rc, -9) << explain();
                EXPECT_STREQ(line, "");
                break;
            }
            out.emplace_back(rpt::q_status, line);
        }
        return out;
    }

    vrex_test::EnvGuard env_;
    rpt_test::ReportStack stack_;
};

TEST_F(RptApiLive, FailedStatementsAndOtherDevicesAreAnswered) {
    // No connection: the SELECT fails and leaves no statement to read.
    EXPECT_NE(exec("SELECT CUSTNO FROM CUSTOMERS;"), 0);
    EXPECT_EQ(reader_statuses(), std::vector<int>(6, -10));
    EXPECT_EQ(explain(), "Vrex operation failed: Status -10\nNo active SQL statement\n");
    int rows = 0;
    EXPECT_EQ(rpt::api_rowcount(&rows), -10);

    // A statement whose result went to the terminal (here: it failed there) is not the host's.
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_NE(exec("SET OUTPUT = TERMINAL; SELECT NOPE FROM NOWHERE;"), 0);
    EXPECT_EQ(reader_statuses(), std::vector<int>(6, 42));
    EXPECT_EQ(explain(), "Vrex operation failed: Status 42\nWrong output device\n");

    // ECHO into a file drops the statement's device and keeps the statement: no device, 42.
    vrex_test::TempDir dir{"apiecho"};
    ASSERT_EQ(exec("SET OUTPUT = NULL; SELECT CUSTNO FROM CUSTOMERS; ECHO 'x' INTO FILE '" +
                   dir.file("echo.txt") + "';"),
              0)
        << items();
    EXPECT_EQ(reader_statuses(), std::vector<int>(6, 42));
    EXPECT_EQ(rpt::api_rowcount(&rows), 0) << "the row count needs no device";

    // A form asked of the host's own device: nothing is written anywhere (there is no stream), the
    // result stays, and its readers answer 42 for the form format.
    std::ofstream(dir.file("form.txt")) << "%%\n@custno\n";
    ASSERT_EQ(
        exec("SET OUTPUT = NULL; REPORT SELECT CUSTNO FROM CUSTOMERS USING '" + dir.file("form.txt") + "';"),
        0)
        << items();
    EXPECT_EQ(reader_statuses(), std::vector<int>(6, 42));
}

TEST_F(RptApiLive, ColumnsValuesAndTheEndOfData) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(exec("SELECT CUSTNO, NAME, CREDIT, SINCE FROM CUSTOMERS WHERE CUSTNO <= 2 ORDER BY CUSTNO;"), 0)
        << items();
    int count = 0;
    ASSERT_EQ(rpt::api_col_count(&count), 0);
    ASSERT_EQ(count, 4);
    struct Col {
        const char* title;
        char col_class;
        int val_type; // 0: the SQL type's own code (dates)
    };
    const Col cols[] = {
        {"CUSTNO", 'r', SQL_C_LONG},
        {"NAME", 'c', SQL_C_CHAR},
        {"CREDIT", 'r', SQL_C_DOUBLE},
        {"SINCE", 'd', 0},
    };
    for (int n = 1; n <= 4; ++n) {
        rpt::ApiColInfo info;
        ASSERT_EQ(rpt::api_col_info(n, &info), 0) << explain();
        EXPECT_EQ(info.title, cols[n - 1].title);
        EXPECT_EQ(info.col_class, cols[n - 1].col_class) << info.title;
        EXPECT_EQ(info.val_type, cols[n - 1].val_type != 0 ? cols[n - 1].val_type : info.sql_type)
            << info.title;
        EXPECT_GT(info.val_size, 0) << info.title;
    }
    rpt::ApiColInfo info;
    for (int bad : {0, 5, -1}) {
        EXPECT_EQ(rpt::api_col_info(bad, &info), 54) << bad;
        EXPECT_EQ(rpt::api_get_value(bad, 'c', nullptr), 54) << bad;
    }
    EXPECT_EQ(explain(), "Vrex operation failed: Status 54\nBad column index\n");

    ASSERT_EQ(rpt::api_fetch(), 0) << explain();
    rpt::ApiValue v;
    ASSERT_EQ(rpt::api_get_value(1, 'l', &v), 0);
    EXPECT_EQ(v.integer, 1);
    ASSERT_EQ(rpt::api_get_value(3, 'r', &v), 0);
    EXPECT_EQ(v.real, 1500.5);
    ASSERT_EQ(rpt::api_get_value(3, 'l', &v), 0);
    EXPECT_EQ(v.integer, 1500);
    EXPECT_EQ(value(1), "1");
    EXPECT_EQ(value(2), "O'Brien & Sons");
    EXPECT_EQ(value(3), "1500.5");
    EXPECT_EQ(value(4), "19980314");
    EXPECT_EQ(rpt::api_get_value(2, 'l', &v), 99);
    EXPECT_EQ(explain(), "Vrex operation failed: Status 99\nData format conversion failed\n");
    EXPECT_EQ(rpt::api_get_value(1, 'x', &v), 99);
    EXPECT_EQ(explain(), "Vrex operation failed: Status 99\nBad result type\n");

    ASSERT_EQ(rpt::api_fetch(), 0) << explain();
    EXPECT_EQ(value(1), "2");
    // The end of data, again on every later call; it carries no message.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rpt::api_fetch(), -9);
        EXPECT_EQ(rpt::q_status, -9);
    }
    EXPECT_EQ(explain(), "Vrex operation failed: Status -9\n");
    // A reader that succeeds answers 0 again.
    EXPECT_EQ(rpt::api_col_count(&count), 0);
}

TEST_F(RptApiLive, NullValuesReadAsEmptyAndZero) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(exec("SELECT C.CUSTNO, O.ORDNO, O.PRICE FROM CUSTOMERS C LEFT OUTER JOIN ORDERS O "
                   "ON C.CUSTNO = O.CUSTNO ORDER BY C.CUSTNO, O.ORDNO;"),
              0)
        << items();
    // Row 5 is order 105; row 6 is customer 4 without orders.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(rpt::api_fetch(), 0) << explain();
    EXPECT_EQ(value(1), "4");
    rpt::ApiValue v;
    v.integer = 9;
    v.real = 9;
    ASSERT_EQ(rpt::api_get_value(2, 'l', &v), 0);
    EXPECT_EQ(v.integer, 0) << "not the previous row's 105";
    ASSERT_EQ(rpt::api_get_value(3, 'r', &v), 0);
    EXPECT_EQ(v.real, 0.0) << "not the previous row's -2.5";
    EXPECT_EQ(value(2), "");
}

TEST_F(RptApiLive, HeadingLinesAndRowsWithBreakLines) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(exec("REPORT SELECT CUSTNO, QTY FROM ORDERS ORDER BY CUSTNO, ORDNO "
                   "CALCULATE SUM (QTY) BREAK ON (CUSTNO) SKIP 1 TITLE AS 'Orders/by customer';"),
              0)
        << items();
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_REPORT);
    char line[128];
    const std::pair<int, const char*> heads[] = {
        {1, "Orders"}, {2, "by customer"}, {3, "     CUSTNO    QTY"}};
    for (const auto& [n, text] : heads) {
        ASSERT_EQ(rpt::api_hdrline(n, line, sizeof line), 0) << n << explain();
        EXPECT_STREQ(line, text);
    }
    for (int n : {0, -1, 4}) {
        std::snprintf(line, sizeof line, "stale");
        EXPECT_EQ(rpt::api_hdrline(n, line, sizeof line), -9) << n;
        EXPECT_STREQ(line, "");
    }
    // Cut to the caller's capacity.
    ASSERT_EQ(rpt::api_hdrline(1, line, 4), 0);
    EXPECT_STREQ(line, "Ord");
    ASSERT_EQ(rpt::api_hdrline(3, line, 8), 0);
    EXPECT_STREQ(line, "     CU");

    // Break lines carry -11; no rule or SKIP lines reach the host.
    const std::string sum(12, ' ');
    const std::vector<std::pair<int, std::string>> want = {
        {0, "          1      3"}, {0, "          1      1"}, {-11, sum + "     4 SUM"},
        {0, "          2     12"}, {-11, sum + "    12 SUM"}, {0, "          3      0"},
        {0, "          3      7"}, {-11, sum + "     7 SUM"},
    };
    EXPECT_EQ(all_rows(), want);
    EXPECT_EQ(rpt::api_nextrow(line, sizeof line), -9) << "the end stays the end";
}

TEST_F(RptApiLive, FetchAfterTheEndCountsNoRowTwice) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(exec("REPORT SELECT CUSTNO, QTY FROM ORDERS CALCULATE SUM (QTY) BREAK ON REPORT;"), 0)
        << items();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(rpt::api_fetch(), 0) << explain();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rpt::api_fetch(), -9);
    // The total of the five rows (3 + 1 + 12 + 0 + 7), the last one taken once.
    const std::vector<std::pair<int, std::string>> want = {{-11, std::string(12, ' ') + "    23 SUM"}};
    EXPECT_EQ(all_rows(), want);
}

TEST_F(RptApiLive, RowsOfAStatementWithoutTitleAndTheRowCount) {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(exec("SELECT CUSTNO, QTY FROM ORDERS WHERE CUSTNO = 1 ORDER BY ORDNO;"), 0) << items();
    char line[128];
    // Without title lines the first heading line is the column heading line.
    ASSERT_EQ(rpt::api_hdrline(1, line, sizeof line), 0) << explain();
    EXPECT_STREQ(line, "     CUSTNO    QTY");
    EXPECT_EQ(rpt::api_hdrline(2, line, sizeof line), -9);
    // A line cut to a small buffer, then the next line whole.
    ASSERT_EQ(rpt::api_nextrow(line, 6), 0) << explain();
    EXPECT_STREQ(line, "     ");
    EXPECT_EQ(rpt::q_status, 0);
    const std::vector<std::pair<int, std::string>> want = {{0, "          1      1"}};
    EXPECT_EQ(all_rows(), want);

    ASSERT_EQ(exec("UPDATE ORDERS SET QTY = QTY WHERE CUSTNO = 3;"), 0) << items();
    int rows = -1;
    ASSERT_EQ(rpt::api_rowcount(&rows), 0) << explain();
    EXPECT_EQ(rows, 2);
}

} // namespace
