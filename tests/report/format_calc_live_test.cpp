// CALCULATE rules over real results through the linked driver and the live stack: aggregates of
// each function over integer, real, date and text columns with the NULLs of an outer join, read at
// each break the way the report loop reads them (the first broken rule, then Reset to the next),
// the break column's value of the finished group, and SUM over a text column refused.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "err_items.h"
#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/support/report_stack.h"
#include "scanned_columns.h"

namespace {

using rpt::CalcRule;
using rpt::DbSession;
using rpt::DbStmt;
using rpt::DbValue;

using rpt_test::items_of;

// A value as a break line shows it: "NULL", a real with two decimals, else the value's text.
std::string shown(DbValue& v) {
    if (v.IsNull())
        return "NULL";
    if (v.ValType() == SQL_C_DOUBLE) {
        double d = 0;
        EXPECT_EQ(v.GetDouble(&d), 0);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", d);
        return buf;
    }
    const char* s = nullptr;
    EXPECT_EQ(v.GetString(&s), 0);
    return s;
}

// One break line: the rule's index, the value of its first break column, its aggregates.
std::string line_of(DbStmt& st, CalcRule& rule) {
    int idx = 0;
    while (&st.Rule(idx) != &rule)
        ++idx;
    std::string out = std::to_string(idx);
    if (rule.FirstBreakCol() != nullptr)
        out += "[" + shown(*rule.FirstBreakCol()) + "]";
    out += ":";
    for (rpt::DbCalcCol* c = rule.FirstCalcCol(); c != nullptr; c = c->Next())
        out += " " + std::string(c->Title()) + "=" + shown(*c);
    return out;
}

// Fetches every row and collects the break lines as the report loop writes them.
std::vector<std::string> run(DbStmt& st) {
    std::vector<std::string> lines;
    for (int rc = 0; rc == 0;) {
        rc = st.Fetch();
        EXPECT_GE(rc, 0);
        for (CalcRule* r = rc >= 0 ? st.FirstBreakRule() : nullptr; r != nullptr; r = r->Reset())
            lines.push_back(line_of(st, *r));
    }
    return lines;
}

class RptCalcLive : public ::testing::Test {
  protected:
    void SetUp() override {
        rpt_test::forget_scanned_columns();
        ASSERT_TRUE(stack_.Start());
        session_ = std::make_unique<DbSession>();
        DbSession& s = *session_;
        ASSERT_EQ(s.InitDbConnection(nullptr), 0) << items_of(s);
        ASSERT_EQ(s.AddDbConnection(stack_.db_name().c_str(), "dbuser", "dbpass", nullptr), 0) << items_of(s);
        ASSERT_EQ(s.CommitDbConnection(), 0) << items_of(s);
    }

    rpt_test::ReportStack stack_;
    std::unique_ptr<DbSession> session_;
};

constexpr const char* kOrdersByCustomer =
    "SELECT C.CUSTNO AS CUSTNO, NAME, ORDNO, ODAY, QTY, PRICE FROM CUSTOMERS C LEFT OUTER JOIN ORDERS O "
    "ON C.CUSTNO = O.CUSTNO ORDER BY C.CUSTNO, O.ORDNO";

TEST_F(RptCalcLive, AggregatesAtEachBreakInRuleOrder) {
    DbStmt st(session_.get());
    ASSERT_TRUE(st.Valid());
    // CALCULATE SUM (qty, price) BREAK ON (custno)
    CalcRule& sum = st.AddRule();
    sum.SetFunction(rpt::CALC_SUM);
    sum.AddCalcCol().SetIdent("qty");
    sum.AddCalcCol().SetIdent("PRICE");
    sum.AddBreakCol().SetIdent("custno");
    // CALCULATE COUNT (3) BREAK ON (1): the same column breaks a second rule
    CalcRule& count = st.AddRule();
    count.SetFunction(rpt::CALC_COUNT);
    count.AddCalcCol().SetColIdx(2);
    count.AddBreakCol().SetColIdx(0);
    // CALCULATE AVG (qty, price, oday) BREAK ON REPORT
    CalcRule& avg = st.AddRule();
    avg.SetFunction(rpt::CALC_AVG);
    for (const char* c : {"qty", "price", "oday"})
        avg.AddCalcCol().SetIdent(c);
    // CALCULATE MIN (oday) and MAX (oday) BREAK ON REPORT
    for (int f : {rpt::CALC_MIN, rpt::CALC_MAX}) {
        CalcRule& r = st.AddRule();
        r.SetFunction(f);
        r.AddCalcCol().SetIdent("oday");
    }
    ASSERT_EQ(st.Exec(kOrdersByCustomer), 0) << items_of(*session_);
    ASSERT_EQ(st.ColCount(), 6);
    // COUNT has an integer format of its own as wide as its column's; the others take the column's.
    rpt::Format* count_fmt = count.FirstCalcCol()->Fmt();
    ASSERT_NE(count_fmt, nullptr);
    EXPECT_EQ(count_fmt->type, rpt::FMT_INTEGER);
    EXPECT_EQ(count_fmt->width, st.Column(2).Fmt()->width);
    EXPECT_NE(count_fmt, st.Column(2).Fmt());
    EXPECT_EQ(count.FirstCalcCol()->SqlType(), SQL_INTEGER);
    EXPECT_EQ(count.FirstCalcCol()->Precision(), 10);
    EXPECT_EQ(sum.FirstCalcCol()->Fmt(), st.Column(4).Fmt());
    EXPECT_EQ(sum.FirstBreakCol()->Fmt(), st.Column(0).Fmt());
    EXPECT_EQ(sum.FirstCalcCol()->ColIdx(), 4);

    const std::vector<std::string> want = {
        "0[1]: SUM=4 SUM=25.49",
        "1[1]: COUNT=2",
        "0[2]: SUM=12 SUM=0.25",
        "1[2]: COUNT=1",
        "0[3]: SUM=7 SUM=997.50",
        "1[3]: COUNT=2",
        "0[4]: SUM=NULL SUM=NULL",
        "1[4]: COUNT=0", // no orders: NULLs of the outer join
        "0[5]: SUM=NULL SUM=NULL",
        "1[5]: COUNT=0",                    // the end of the data breaks every rule
        "2: AVG=4 AVG=204.65 AVG=20240125", // AVG of the dates: their seconds' average
        "3: MIN=20231231",
        "4: MAX=20240301",
    };
    EXPECT_EQ(run(st), want);
}

TEST_F(RptCalcLive, TextMinimumAndMaximumByBytes) {
    DbStmt st(session_.get());
    ASSERT_TRUE(st.Valid());
    CalcRule& min = st.AddRule();
    min.SetFunction(rpt::CALC_MIN);
    min.AddCalcCol().SetIdent("name");
    CalcRule& max = st.AddRule();
    max.SetFunction(rpt::CALC_MAX);
    max.AddCalcCol().SetIdent("name");
    ASSERT_EQ(st.Exec("SELECT NAME FROM CUSTOMERS"), 0) << items_of(*session_);
    std::vector<std::string> lines = run(st);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("0: MIN=Back", 0), 0u) << lines[0];
    // The Latin-1 (or converted) capital E with acute accent is above every ASCII letter.
    ASSERT_GT(lines[1].size(), 7u);
    EXPECT_EQ(lines[1].rfind("1: MAX=", 0), 0u) << lines[1];
    EXPECT_GE(static_cast<unsigned char>(lines[1][7]), 0x80u) << lines[1];
}

TEST_F(RptCalcLive, SumOfTextFailsWith48) {
    DbStmt st(session_.get());
    ASSERT_TRUE(st.Valid());
    CalcRule& sum = st.AddRule();
    sum.SetFunction(rpt::CALC_SUM);
    sum.AddCalcCol().SetIdent("name");
    ASSERT_EQ(st.Exec("SELECT NAME FROM CUSTOMERS"), 0) << items_of(*session_);
    ASSERT_EQ(st.Fetch(), 0);
    EXPECT_EQ(st.Fetch(), -1); // the first row is added before the second is fetched
    EXPECT_EQ(session_->Err().ErrCode(), 48);
    ASSERT_EQ(session_->Err().ItemCount(), 1);
    EXPECT_STREQ(session_->Err().Msg(0), "invalid data type in calculate expression");
}

TEST_F(RptCalcLive, UnknownColumnFailsTheExecution) {
    DbStmt st(session_.get());
    ASSERT_TRUE(st.Valid());
    CalcRule& r = st.AddRule();
    r.AddBreakCol().SetIdent("nosuch");
    EXPECT_NE(st.Exec("SELECT NAME FROM CUSTOMERS"), 0);
    EXPECT_EQ(session_->Err().ErrCode(), 76);
    DbStmt st2(session_.get());
    CalcRule& r2 = st2.AddRule();
    r2.SetFunction(rpt::CALC_MAX);
    r2.AddCalcCol().SetColIdx(1); // one column only
    EXPECT_NE(st2.Exec("SELECT NAME FROM CUSTOMERS"), 0);
    EXPECT_EQ(session_->Err().ErrCode(), 76);
}

} // namespace
