// Statements against the live stack through the linked driver: every column type the server sends
// with NULLs, a statement without result, the catalog requests and the session formats they leave,
// row limits, the pushed-back row, session formats bound and copied, and the break marks of the
// rules while rows are fetched.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "err_items.h"
#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/support/driver_log.h"
#include "report/support/report_stack.h"
#include "scanned_columns.h"

namespace {

using rpt::DbColumn;
using rpt::DbSession;
using rpt::DbStmt;

using rpt_test::items_of;

// A column's current value as text ("NULL" for NULL).
std::string text_of(DbColumn& col) {
    if (col.IsNull())
        return "NULL";
    const char* text = nullptr;
    if (col.GetString(&text) != 0)
        return "(no text)";
    return text;
}

class StmtLive : public ::testing::Test {
  protected:
    void SetUp() override {
        rpt_test::forget_scanned_columns();
        ASSERT_TRUE(stack_.Start());
        session_ = std::make_unique<DbSession>();
        // CONNECT TO the data source that opens the database for writing.
        const std::string spec = "DSN=" + stack_.dsn() + ";UID=fred;PWD=fredpw";
        ASSERT_EQ(session_->DriverConnect(spec.c_str()), 0) << items_of(*session_);
    }
    void TearDown() override {
        rpt::qstmt.reset();
        session_.reset();
    }

    // A new current statement on the session (the session's disconnect may end it).
    DbStmt& NewStmt() {
        rpt::qstmt = std::make_unique<DbStmt>(session_.get());
        EXPECT_TRUE(rpt::qstmt->Valid()) << items_of(*session_);
        return *rpt::qstmt;
    }
    DbSession& s() { return *session_; }

    rpt_test::ReportStack stack_;
    std::unique_ptr<DbSession> session_;
};

// One row per customer and order; customers 4 and 5 have no orders, so the order columns are NULL.
constexpr const char* kOuterJoin =
    "SELECT c.CUSTNO, c.NAME, c.CREDIT, c.SINCE, o.ORDNO, o.QTY, o.PRICE, o.NOTE, o.ODAY, "
    "CAST(o.ODAY AS TIMESTAMP), CAST('12:34:56' AS TIME) "
    "FROM CUSTOMERS c LEFT OUTER JOIN ORDERS o ON c.CUSTNO = o.CUSTNO ORDER BY c.CUSTNO, o.ORDNO";

struct ColumnType {
    const char* name;
    int sql_type;
    int val_type;
};

TEST_F(StmtLive, EveryColumnTypeWithNulls) {
    DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec(kOuterJoin), 0) << items_of(s());
    // The driver's names; the session speaks ODBC 2, so dates, times and timestamps come with
    // their ODBC 2 codes. X items are VARCHAR, I1 and I2
    // INTEGER, E4 DOUBLE. (The other SQL types are described by the scripted peer's tests.)
    const ColumnType types[] = {
        {"c.CUSTNO", SQL_INTEGER, SQL_C_LONG},  {"c.NAME", SQL_VARCHAR, SQL_C_CHAR},
        {"c.CREDIT", SQL_DOUBLE, SQL_C_DOUBLE}, {"c.SINCE", SQL_DATE, SQL_C_DATE},
        {"o.ORDNO", SQL_INTEGER, SQL_C_LONG},   {"o.QTY", SQL_INTEGER, SQL_C_LONG},
        {"o.PRICE", SQL_DOUBLE, SQL_C_DOUBLE},  {"o.NOTE", SQL_VARCHAR, SQL_C_CHAR},
        {"o.ODAY", SQL_DATE, SQL_C_DATE},       {nullptr, SQL_TIMESTAMP, SQL_C_TIMESTAMP},
        {nullptr, SQL_TIME, SQL_C_TIME},
    };
    ASSERT_EQ(stmt.ColCount(), 11);
    for (int i = 0; i < stmt.ColCount(); ++i) {
        const ColumnType& t = types[i];
        DbColumn& col = stmt.Column(i);
        SCOPED_TRACE(std::string("column ") + std::to_string(i) + " " + col.Ident());
        if (t.name != nullptr) {
            EXPECT_STREQ(col.Ident(), t.name);
        }
        EXPECT_EQ(col.SqlType(), t.sql_type);
        EXPECT_EQ(col.ValType(), t.val_type);
        ASSERT_NE(col.Fmt(), nullptr);
        EXPECT_EQ(col.Fmt()->ColIdx(), -1) << "a statement's own format binds no column";
    }
    EXPECT_EQ(stmt.Column(1).ValSize(), 21) << "X20: the text and its NUL";

    // customer, order, date, timestamp, time as text, NULL written as NULL.
    const char* rows[][11] = {
        {"1", "O'Brien & Sons", "1500.5", "19980314", "101", "3", "19.99", "first 'order'", "20240115",
         "20240115000000", "123456"},
        {"1", "O'Brien & Sons", "1500.5", "19980314", "102", "1", "5.5", "C:\\tmp\\x", "20240201",
         "20240201000000", "123456"},
        {"2", "Say \"cheese\"", "0", "20011231", "103", "12", "0.25", "\"quoted\"", "20240120",
         "20240120000000", "123456"},
        {"3", "Back\\slash Ltd", "-250.25", "19720101", "104", "0", "1000",
         "Gr\xfc\xdf"
         "e",
         "20231231", "20231231000000", "123456"},
        {"3", "Back\\slash Ltd", "-250.25", "19720101", "105", "7", "-2.5", "", "20240301", "20240301000000",
         "123456"},
        {"4", "\xc9lan Vital", "99.75", "20100615", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "123456"},
        {"5", "Quiet Customer", "0", "20200229", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "123456"},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(stmt.Fetch(), 0) << items_of(s());
        for (int i = 0; i < stmt.ColCount(); ++i) {
            std::string got = text_of(stmt.Column(i));
            // Fixed-width texts come padded with blanks.
            if (stmt.Column(i).ValType() == SQL_C_CHAR)
                got.erase(got.find_last_not_of(' ') + 1);
            EXPECT_EQ(got, row[i]) << "customer " << row[0] << " column " << i;
        }
    }
    EXPECT_EQ(stmt.Fetch(), 1);
    EXPECT_EQ(rpt::q_status, 0);
}

TEST_F(StmtLive, StatementWithoutResultHasItsCountAndNoColumns) {
    DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec("SELECT NAME FROM CUSTOMERS"), 0) << items_of(s());
    EXPECT_EQ(stmt.ColCount(), 1);
    ASSERT_EQ(stmt.Exec("UPDATE ORDERS SET QTY = QTY + 1 WHERE CUSTNO = 3"), 0) << items_of(s());
    EXPECT_EQ(stmt.ColCount(), 0) << "the earlier result is gone";
    int count = -1;
    ASSERT_EQ(stmt.RowCount(count), 0) << items_of(s());
    EXPECT_EQ(count, 2);
    ASSERT_EQ(stmt.Exec("SELECT SUM(QTY) FROM ORDERS WHERE CUSTNO = 3"), 0) << items_of(s());
    ASSERT_EQ(stmt.Fetch(), 0);
    int sum = 0;
    ASSERT_EQ(stmt.Column(0).GetLong(&sum), 0);
    EXPECT_EQ(sum, 9);
}

TEST_F(StmtLive, RefusedStatementRecordsTheServersDiagnostic) {
    DbStmt& stmt = NewStmt();
    EXPECT_EQ(stmt.Exec("SELECT NOSUCH FROM CUSTOMERS"), -1);
    EXPECT_EQ(rpt::q_status, 97);
    EXPECT_GE(s().Err().ItemCount(), 1) << "the server's reason";
    EXPECT_EQ(stmt.ColCount(), 0);
    s().Err().Clear();
    // The statement stays usable.
    ASSERT_EQ(stmt.Exec("SELECT CUSTNO FROM CUSTOMERS"), 0) << items_of(s());
    EXPECT_EQ(stmt.ColCount(), 1);
}

TEST_F(StmtLive, FindColumnIgnoresLetterCase) {
    DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec("SELECT CUSTNO, NAME AS name, CITY FROM CUSTOMERS"), 0) << items_of(s());
    int idx = -2;
    DbColumn* col = stmt.FindColumn("NAME", &idx);
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(col, &stmt.Column(1));
    EXPECT_EQ(stmt.FindColumn("city", &idx), &stmt.Column(2));
    EXPECT_EQ(idx, 2);
    EXPECT_EQ(stmt.FindColumn("NAM", &idx), nullptr) << "whole names only";
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(stmt.FindColumn("CUSTNO"), &stmt.Column(0));
}

// Catalog widths and NULL texts; -2: the format holds no NULL text (the session's applies).
struct CatalogFormatCase {
    const char* name;
    int width;
    bool empty_null_text;
};

void expect_session_formats(DbSession& s, std::initializer_list<CatalogFormatCase> cases) {
    for (const CatalogFormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        rpt::Format* fmt = s.Formats().Lookup(nullptr, c.name);
        ASSERT_NE(fmt, nullptr);
        EXPECT_EQ(fmt->ColIdx(), -1) << "released for the next result";
        if (c.width >= 0) {
            EXPECT_EQ(fmt->width, c.width);
        }
        if (c.empty_null_text) {
            ASSERT_NE(fmt->NullText(), nullptr);
            EXPECT_STREQ(fmt->NullText(), "");
        } else {
            EXPECT_EQ(fmt->NullText(), nullptr);
        }
    }
}

// The names of the rows of a catalog result's column name.
std::string column_values(DbStmt& stmt, const char* name) {
    int idx = -1;
    EXPECT_NE(stmt.FindColumn(name, &idx), nullptr) << name;
    std::string out;
    int rc;
    while (idx >= 0 && (rc = stmt.Fetch()) == 0) {
        std::string v = text_of(stmt.Column(idx));
        v.erase(v.find_last_not_of(' ') + 1);
        out += v + ";";
    }
    return out;
}

TEST_F(StmtLive, CatalogRequestsLeaveTheirFormatsInTheSession) {
    DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Tables("", "", "", ""), 0) << items_of(s());
    EXPECT_STREQ(stmt.Column(0).Ident(), "TABLE_QUALIFIER") << "the driver's names";
    EXPECT_EQ(column_values(stmt, "TABLE_NAME"), "CUSTOMERS;ORDERS;RETURNS;");
    expect_session_formats(s(), {{"TABLE_QUALIFIER", 0, true},
                                 {"TABLE_OWNER", 16, true},
                                 {"TABLE_NAME", 16, true},
                                 {"TABLE_TYPE", 10, true},
                                 {"REMARKS", -1, true}});
    // The columns of this result use them (bound while the result was described).
    int idx = -1;
    ASSERT_NE(stmt.FindColumn("TABLE_NAME", &idx), nullptr);
    EXPECT_EQ(stmt.Column(idx).Fmt(), s().Formats().Lookup(nullptr, "TABLE_NAME"));
    EXPECT_EQ(stmt.Column(idx).Fmt()->width, 16);

    ASSERT_EQ(stmt.Columns("", "", "ORDERS", ""), 0) << items_of(s());
    EXPECT_EQ(column_values(stmt, "COLUMN_NAME"), "ORDNO;CUSTNO;ODAY;QTY;PRICE;NOTE;ROWID;");
    expect_session_formats(s(), {{"COLUMN_NAME", 16, true}, {"TYPE_NAME", 16, true}});

    ASSERT_EQ(stmt.TablePrivileges("", "", "CUSTOMERS"), 0) << items_of(s());
    while (stmt.Fetch() == 0) {
    }
    expect_session_formats(
        s(),
        {{"GRANTOR", 0, true}, {"IS_GRANTABLE", 0, true}, {"GRANTEE", 16, true}, {"PRIVILEGE", 16, true}});

    ASSERT_EQ(stmt.Statistics("", "", "CUSTOMERS"), 0) << items_of(s());
    while (stmt.Fetch() == 0) {
    }
    expect_session_formats(s(), {{"INDEX_QUALIFIER", 0, true},
                                 {"COLLATION", 0, true},
                                 {"PAGES", 0, true},
                                 {"FILTER_CONDITION", 0, true},
                                 {"INDEX_NAME", 16, false},
                                 // Made by the column request first: its empty NULL text stays.
                                 {"COLUMN_NAME", 16, true}});
    EXPECT_EQ(rpt::q_status, 0);

    // A later statement on a new statement object takes the session's format by its column name.
    DbStmt& later = NewStmt();
    ASSERT_EQ(later.Exec("SELECT NAME AS TABLE_NAME, CITY FROM CUSTOMERS"), 0) << items_of(s());
    rpt::Format* kept = s().Formats().Lookup(nullptr, "TABLE_NAME");
    EXPECT_EQ(later.Column(0).Fmt(), kept);
    EXPECT_EQ(later.Column(0).Fmt()->width, 16);
    EXPECT_EQ(later.Column(0).Fmt()->type, rpt::FMT_CHAR) << "completed from the column";
    EXPECT_NE(later.Column(1).Fmt(), nullptr);
    EXPECT_EQ(later.Column(1).Fmt()->Name(), nullptr) << "a format of the statement's own";
}

TEST_F(StmtLive, SessionFormatBoundOnceThenCopied) {
    rpt::Format& field = s().Formats().Add();
    field.SetName("NAME");
    field.width = 30;
    DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec("SELECT NAME, CITY, NAME FROM CUSTOMERS"), 0) << items_of(s());
    EXPECT_EQ(stmt.Column(0).Fmt(), &field);
    rpt::Format* copy = stmt.Column(2).Fmt();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &field) << "a second column of the name gets a copy";
    EXPECT_EQ(&copy->Vector(), &stmt.Formats());
    EXPECT_EQ(copy->width, 30);
    EXPECT_EQ(copy->ColIdx(), 2);
    EXPECT_EQ(field.ColIdx(), -1) << "released after the description";
    // Without session formats (a catalog-like description) the FIELD format is not used.
    ASSERT_EQ(stmt.Exec("SELECT NAME FROM CUSTOMERS"), 0) << items_of(s());
    EXPECT_EQ(stmt.Column(0).Fmt(), &field) << "bound again for the new result";
}

TEST_F(StmtLive, RowLimitEndsTheDataWithoutAskingTheDriver) {
    s().row_limit = 2;
    DbStmt& stmt = NewStmt();
    EXPECT_EQ(stmt.RowLimit(), 2);
    rpt::CalcRule& report_end = stmt.AddRule(); // BREAK ON REPORT
    ASSERT_EQ(stmt.Exec("SELECT CUSTNO FROM CUSTOMERS ORDER BY CUSTNO"), 0) << items_of(s());
    rpt_test::DriverLog log;
    int custno = 0;
    ASSERT_EQ(stmt.Fetch(), 0);
    ASSERT_EQ(stmt.Fetch(), 0);
    EXPECT_EQ(stmt.Column(0).GetLong(&custno), 0);
    EXPECT_EQ(custno, 2);
    EXPECT_FALSE(report_end.BreakOccurred());
    EXPECT_EQ(stmt.Fetch(), 1);
    EXPECT_EQ(log.matching("SQLFetch").size(), 2u) << "the third row is not fetched";
    EXPECT_EQ(stmt.FirstBreakRule(), &report_end) << "the rules see the end of the data";
    // The driver still holds the third row: without the limit it comes next.
    stmt.SetRowLimit(0);
    ASSERT_EQ(stmt.Fetch(), 0);
    EXPECT_EQ(stmt.Column(0).GetLong(&custno), 0);
    EXPECT_EQ(custno, 3);
    // A new execution counts again from the start.
    stmt.SetRowLimit(1);
    ASSERT_EQ(stmt.Exec("SELECT CUSTNO FROM CUSTOMERS ORDER BY CUSTNO"), 0) << items_of(s());
    EXPECT_EQ(stmt.Fetch(), 0);
    EXPECT_EQ(stmt.Fetch(), 1);
}

TEST_F(StmtLive, PushedBackRowComesAgainAndCountsOnce) {
    DbStmt& stmt = NewStmt();
    rpt::CalcRule& count = stmt.AddRule();
    count.SetFunction(rpt::CALC_COUNT);
    count.AddCalcCol().SetIdent("ORDNO");
    ASSERT_EQ(stmt.Exec("SELECT ORDNO FROM ORDERS ORDER BY ORDNO"), 0) << items_of(s());
    int ordno = 0;
    ASSERT_EQ(stmt.Fetch(), 0);
    stmt.PushBackRow();
    EXPECT_NE(stmt.Flags() & rpt::STMT_F_PUSHED_BACK, 0);
    ASSERT_EQ(stmt.Fetch(), 0);
    EXPECT_EQ(stmt.Flags() & rpt::STMT_F_PUSHED_BACK, 0);
    EXPECT_EQ(stmt.Column(0).GetLong(&ordno), 0);
    EXPECT_EQ(ordno, 101) << "the same row again";
    int rc;
    while ((rc = stmt.Fetch()) == 0) {
    }
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(count.FirstCalcCol()->Count(), 5) << "the pushed-back row is counted once";
    // A cleared result forgets a pushed-back row.
    stmt.PushBackRow();
    stmt.ClearResult();
    EXPECT_EQ(stmt.Flags() & (rpt::STMT_F_PUSHED_BACK | rpt::STMT_F_FETCHED), 0);
    EXPECT_EQ(stmt.ColCount(), 0);
}

TEST_F(StmtLive, BreakMarksFollowTheRowsInRuleOrder) {
    DbStmt& stmt = NewStmt();
    // Rule 0: SUM(QTY) BREAK ON CUSTNO; rule 1: COUNT(ORDNO) BREAK ON REPORT.
    rpt::CalcRule& by_customer = stmt.AddRule();
    by_customer.SetFunction(rpt::CALC_SUM);
    by_customer.AddCalcCol().SetIdent("QTY");
    by_customer.AddBreakCol().SetIdent("custno");
    rpt::CalcRule& total = stmt.AddRule();
    total.SetFunction(rpt::CALC_COUNT);
    total.AddCalcCol().SetIdent("ORDNO");
    EXPECT_EQ(stmt.NextRule(by_customer), &total);
    EXPECT_EQ(stmt.NextRule(total), nullptr);
    ASSERT_EQ(stmt.Exec("SELECT CUSTNO, ORDNO, QTY FROM ORDERS ORDER BY CUSTNO, ORDNO"), 0) << items_of(s());
    EXPECT_NE(stmt.Column(0).UseFlags() & rpt::COL_USE_BREAK, 0);

    // Orders of customers 1, 1, 2, 3, 3: a group ends before rows 3 and 4, and at the end.
    std::string seen;
    int rc;
    while ((rc = stmt.Fetch()) == 0) {
        int custno = 0;
        stmt.Column(0).GetLong(&custno);
        if (rpt::CalcRule* r = stmt.FirstBreakRule()) {
            EXPECT_EQ(r, &by_customer);
            const void* sum = r->FirstCalcCol()->Val();
            seen += "break before " + std::to_string(custno) + " sum " +
                    std::to_string(*static_cast<const int*>(sum)) + ";";
            EXPECT_EQ(r->Reset(), nullptr) << "no later rule broke";
        }
    }
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(seen, "break before 2 sum 4;break before 3 sum 12;");
    // At the end every rule breaks, in definition order.
    EXPECT_EQ(stmt.FirstBreakRule(), &by_customer);
    EXPECT_EQ(*static_cast<const int*>(by_customer.FirstCalcCol()->Val()), 7);
    EXPECT_EQ(by_customer.Reset(), &total);
    EXPECT_EQ(*static_cast<const int*>(total.FirstCalcCol()->Val()), 5);
}

} // namespace
