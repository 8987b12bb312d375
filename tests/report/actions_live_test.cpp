// The engine's statement routines against the live stack: OPEN DATABASE and CONNECT TO, SQL
// statements with and without results, REPORT with its clauses into a file, the host device
// keeping a result, VIEW statements, CLOSE DATABASE, and an old CREATE VIEW that is then queried.

#include <gtest/gtest.h>

#include <string>

#include "err_items.h"
#include "report/format/fdev.h"
#include "report/format/outdev.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/support/report_stack.h"
#include "scanned_columns.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class RptActionsLive : public ::testing::Test {
  protected:
    void SetUp() override {
        rpt_test::forget_scanned_columns();
        env_.set("VREX_OPTIONS", nullptr);
        ASSERT_TRUE(stack_.Start());
        ASSERT_EQ(rpt::engine_init("dbuser", "dbpass"), 0);
    }
    void TearDown() override { rpt::engine_exit(); }

    int run(const std::string& text) {
        rpt::exec_string(text.data(), static_cast<int>(text.size()));
        return rpt::exec_run();
    }
    std::string items() const { return rpt_test::items_of(*rpt::qsession); }
    std::string open_stmt() const { return "OPEN DATABASE '" + stack_.db_name() + "';"; }
    std::string connect_stmt() const {
        return "CONNECT TO '" + stack_.dsn() + "', 'PWD=fredpw', 'UID=fred';";
    }
    // Runs text with SET OUTPUT on a fresh file; returns what the file holds.
    std::string output_of(const std::string& text, int expected_status = 0) {
        const std::string path = dir_.file("out" + std::to_string(++files_) + ".txt");
        EXPECT_EQ(run("SET OUTPUT = FILE '" + path + "';" + text + "SET OUTPUT = TERMINAL;"), expected_status)
            << items();
        return vrex_test::read_file(path);
    }

    vrex_test::EnvGuard env_;
    rpt_test::ReportStack stack_;
    vrex_test::TempDir dir_{"rptlive"};
    int files_ = 0;
};

// A report with two rules, a title of two lines and a fixed date text on a page of 30 lines.
TEST_F(RptActionsLive, ReportWithRulesTitleAndSize) {
    ASSERT_EQ(run(open_stmt()), 0) << items();
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_CONNECT);
    const std::string out =
        output_of("REPORT SELECT CUSTNO, ORDNO, QTY FROM ORDERS ORDER BY CUSTNO, ORDNO "
                  "CALCULATE SUM (QTY) 'Qty' BREAK ON (CUSTNO) SKIP 1, COUNT (ORDNO) BREAK ON REPORT "
                  "TITLE AS 'Orders/by customer' DATE AS 'Day 1' LENGTH = 30 WIDTH = 40;");
    EXPECT_EQ(out, "Day 1            Orders           PAGE 1\n"
                   "              by customer               \n"
                   "     CUSTNO       ORDNO    QTY\n"
                   "          1         101      3\n"
                   "          1         102      1\n"
                   "----------- ----------- ------\n"
                   "                             4 Qty\n"
                   "\n"
                   "          2         103     12\n"
                   "----------- ----------- ------\n"
                   "                            12 Qty\n"
                   "\n"
                   "          3         104      0\n"
                   "          3         105      7\n"
                   "----------- ----------- ------\n"
                   "                             7 Qty\n"
                   "\n"
                   "                      5        COUNT\n");
    EXPECT_EQ(rpt::qstmt, nullptr) << "a written report drops its statement";
    EXPECT_EQ(rpt::qdev_into, nullptr);
}

TEST_F(RptActionsLive, SqlResultsDevicesAndTheHost) {
    ASSERT_EQ(run(open_stmt()), 0) << items();
    EXPECT_EQ(output_of("SELECT ORDNO, QTY FROM ORDERS WHERE CUSTNO = 1;"),
              "                                                                         PAGE 1\n"
              "      ORDNO    QTY\n"
              "        101      3\n"
              "        102      1\n");

    // INTO FILE of a REPORT, with the session's row limit and no page headers at length 0.
    const std::string into = dir_.file("into.txt");
    ASSERT_EQ(run("SET ROWLIMIT = 1; SET LENGTH = 0; REPORT SELECT NAME FROM CUSTOMERS ORDER BY CUSTNO INTO "
                  "FILE '" +
                  into + "';"),
              0)
        << items();
    EXPECT_EQ(vrex_test::read_file(into), "O'Brien & Sons      \n");

    // The host device keeps the statement with its result; the next statement replaces it.
    ASSERT_EQ(run("SET OUTPUT = NULL; SELECT CUSTNO FROM CUSTOMERS;"), 0) << items();
    ASSERT_NE(rpt::qstmt, nullptr);
    EXPECT_EQ(rpt::qstmt->ColCount(), 1);
    ASSERT_NE(rpt::qdev_into, nullptr);
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_API);
    EXPECT_EQ(rpt::qstmt->Fetch(), 0) << items();
    ASSERT_EQ(run("SET OUTPUT = TERMINAL; REPORT SELECT CUSTNO FROM CUSTOMERS INTO NULL;"), 0) << items();
    ASSERT_NE(rpt::qstmt, nullptr) << "INTO NULL keeps the result for the host";
    EXPECT_EQ(rpt::qdev_into->Kind(), rpt::DEV_API);

    // USING after INTO keeps the form; a missing form fails at USING.
    EXPECT_EQ(run("REPORT SELECT CUSTNO FROM CUSTOMERS INTO FILE '" + into + "' USING 'no.frm';"), 12);
}

TEST_F(RptActionsLive, ConnectViewCloseAndOldCreateView) {
    ASSERT_EQ(run(connect_stmt()), 0) << items();
    EXPECT_TRUE(rpt::qsession->Connected());
    EXPECT_EQ(output_of("VIEW TABLES;"),
              "                                                                         PAGE 1\n"
              " TABLE_OWNER      TABLE_NAME       TABLE_TYPE REMARKS                          \n"
              " REPSHOP          CUSTOMERS        TABLE                                       \n"
              " REPSHOP          ORDERS           TABLE                                       \n"
              " REPSHOP          RETURNS          TABLE                                       \n");
    EXPECT_EQ(output_of("VIEW COLUMNS FOR CUSTOMERS;"),
              "                                                                         PAGE 1\n"
              " TABLE_OWNER      TABLE_NAME       COLUMN_NAME      DATA_TYPE TYPE_NAME        \n"
              " REPSHOP          CUSTOMERS        CUSTNO                   4 INTEGER          \n"
              " REPSHOP          CUSTOMERS        NAME                    12 VARCHAR          \n"
              " REPSHOP          CUSTOMERS        CITY                    12 VARCHAR          \n"
              " REPSHOP          CUSTOMERS        CREDIT                   8 DOUBLE           \n"
              " REPSHOP          CUSTOMERS        SINCE                    9 DATE             \n"
              " REPSHOP          CUSTOMERS        ROWID                    4 INTEGER          \n");

    // The path becomes one CREATE VIEW with an outer join, which is then queried: customers 4
    // and 5 have no orders.
    ASSERT_EQ(run("CREATE VIEW CUSTORD PATH c = CUSTOMERS TO o = ORDERS WHERE CUSTNO = c.CUSTNO "
                  "DESCRIBE AS 'customers with orders';"),
              0)
        << items();
    EXPECT_EQ(output_of("SELECT CUSTNO, ORDNO FROM CUSTORD ORDER BY CUSTNO, ORDNO;"),
              "                                                                         PAGE 1\n"
              "     CUSTNO       ORDNO\n"
              "          1         101\n"
              "          1         102\n"
              "          2         103\n"
              "          3         104\n"
              "          3         105\n"
              "          4 NULL       \n"
              "          5 NULL       \n");

    // A statement without result columns stays for its row count.
    ASSERT_EQ(run("UPDATE ORDERS SET QTY = 4 WHERE ORDNO = 101;"), 0) << items();
    ASSERT_NE(rpt::qstmt, nullptr);
    int count = -1;
    EXPECT_EQ(rpt::qstmt->RowCount(count), 0);
    EXPECT_EQ(count, 1);

    ASSERT_EQ(run("CLOSE DATABASE;"), 0) << items();
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_CLOSE);
    EXPECT_FALSE(rpt::qsession->Connected());
    EXPECT_EQ(rpt::qstmt, nullptr);
    EXPECT_NE(run("SELECT CUSTNO FROM CUSTOMERS;"), 0);
    EXPECT_EQ(items(), "08003 connection does not exist\n");
}

// The options are appended from the last written to the first, the character set last.
TEST_F(RptActionsLive, ConnectStringOrderWithCharset) {
    ASSERT_EQ(run("SET CHARSET = 'ISO8859-1';" + connect_stmt()), 0) << items();
    const std::string spec = rpt::qsession->ConnSpec();
    const std::string tail = "DSN=" + stack_.dsn() + ";UID=fred;PWD=fredpw;Charset=ISO8859-1";
    ASSERT_GE(spec.size(), tail.size());
    EXPECT_EQ(spec.substr(spec.size() - tail.size()), tail);
}

TEST_F(RptActionsLive, OpenDatabaseLogins) {
    // One text after AS is the password of the engine's user; a wrong one is refused.
    EXPECT_EQ(run("OPEN DATABASE '" + stack_.db_name() + "' AS 'dbpass';"), 0) << items();
    EXPECT_NE(run("OPEN DATABASE '" + stack_.db_name() + "' AS 'dbuser' 'wrong';"), 0);
    EXPECT_FALSE(rpt::qsession->Connected());
    EXPECT_EQ(run("OPEN DATABASE '" + stack_.db_name() + "' AS 'dbuser' 'dbpass';"), 0) << items();
    EXPECT_TRUE(rpt::qsession->Connected());
}

} // namespace
