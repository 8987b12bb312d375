// CALCULATE rules on a statement without a result: function and label, aggregate titles, the
// order of the rule's columns, break marks in rule order, Reset walking to the next broken rule,
// end-of-data breaks, references by name or number that no result can resolve.

#include <gtest/gtest.h>

#include "report/format/format_calc.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"

namespace {

using rpt::CalcRule;
using rpt::DbBreakCol;
using rpt::DbCalcCol;
using rpt::DbSession;
using rpt::DbStmt;

class RptCalcRule : public ::testing::Test {
  protected:
    DbSession session_;
    DbStmt stmt_{&session_}; // no connection: no handle, but rules and their columns
};

TEST_F(RptCalcRule, FunctionLabelAndTitles) {
    CalcRule& r = stmt_.AddRule();
    EXPECT_EQ(r.Function(), rpt::CALC_NONE);
    EXPECT_EQ(r.Label(), nullptr);
    const char* const names[] = {"COUNT", "SUM", "AVG", "MIN", "MAX"};
    DbCalcCol& c = r.AddCalcCol();
    for (int f = rpt::CALC_COUNT; f <= rpt::CALC_MAX; ++f) {
        r.SetFunction(f);
        EXPECT_STREQ(r.Label(), names[f - 1]);
        EXPECT_STREQ(c.Title(), names[f - 1]);
    }
    r.SetLabel("Total:");
    EXPECT_STREQ(r.Label(), "Total:");
    r.SetLabel(nullptr);
    EXPECT_STREQ(r.Label(), "MAX");
}

TEST_F(RptCalcRule, ColumnsKeepScriptOrderAndFindTheFirstForAColumn) {
    CalcRule& r = stmt_.AddRule();
    DbCalcCol& c0 = r.AddCalcCol();
    DbCalcCol& c1 = r.AddCalcCol();
    DbCalcCol& c2 = r.AddCalcCol();
    c0.SetColIdx(2);
    c1.SetColIdx(0);
    c2.SetColIdx(2);
    EXPECT_EQ(r.FirstCalcCol(), &c0);
    EXPECT_EQ(c0.Next(), &c1);
    EXPECT_EQ(c1.Next(), &c2);
    EXPECT_EQ(c2.Next(), nullptr);
    EXPECT_EQ(c2.Prev(), &c1);
    EXPECT_EQ(r.FindCalcCol(2), &c0);
    EXPECT_EQ(r.FindCalcCol(0), &c1);
    EXPECT_EQ(r.FindCalcCol(1), nullptr);

    DbBreakCol& b0 = r.AddBreakCol();
    DbBreakCol& b1 = r.AddBreakCol();
    DbBreakCol& b2 = r.AddBreakCol();
    b0.SetColIdx(1);
    b1.SetColIdx(3);
    b2.SetColIdx(1);
    EXPECT_EQ(r.FirstBreakCol(), &b0);
    EXPECT_EQ(r.FindBreakCol(1), &b0);
    EXPECT_EQ(b0.NextForColumn(), &b2);
    EXPECT_EQ(b1.NextForColumn(), nullptr);
    EXPECT_EQ(b2.NextForColumn(), nullptr);
}

TEST_F(RptCalcRule, ReferenceByNameOrNumber) {
    CalcRule& r = stmt_.AddRule();
    DbCalcCol& by_name = r.AddCalcCol();
    by_name.SetIdent("qty");
    EXPECT_STREQ(by_name.Ident(), "qty");
    EXPECT_EQ(by_name.ColIdx(), -1);
    DbBreakCol& by_number = r.AddBreakCol();
    by_number.SetColIdx(4);
    EXPECT_EQ(by_number.Ident(), nullptr);
    EXPECT_EQ(by_number.ColIdx(), 4);
    // Without a result neither resolves: "column not found".
    session_.Err().Clear();
    EXPECT_EQ(r.Prepare(), -1);
    EXPECT_EQ(session_.Err().ErrCode(), 76);
    ASSERT_EQ(session_.Err().ItemCount(), 1);
    EXPECT_STREQ(session_.Err().Msg(0), "column not found");
    CalcRule& b = stmt_.AddRule();
    b.AddBreakCol().SetColIdx(0);
    session_.Err().Clear();
    EXPECT_EQ(b.Prepare(), -1);
    EXPECT_EQ(session_.Err().ErrCode(), 76);
}

TEST_F(RptCalcRule, BreakMarksAreTakenOneAtATime) {
    CalcRule& r = stmt_.AddRule();
    DbBreakCol& a = r.AddBreakCol();
    DbBreakCol& b = r.AddBreakCol();
    EXPECT_FALSE(r.BreakOccurred());
    a.SetMark();
    b.SetMark();
    EXPECT_TRUE(r.BreakOccurred()); // takes a's mark
    EXPECT_FALSE(a.Marked());
    EXPECT_TRUE(b.Marked());
    EXPECT_TRUE(r.BreakOccurred()); // then b's
    EXPECT_FALSE(r.BreakOccurred());
    a.SetMark();
    r.ClearBreak();
    EXPECT_FALSE(r.BreakOccurred());
}

TEST_F(RptCalcRule, EndOfDataBreaksEveryRuleUntilCleared) {
    CalcRule& report = stmt_.AddRule(); // BREAK ON REPORT: no break columns
    CalcRule& by_col = stmt_.AddRule();
    by_col.AddBreakCol();
    EXPECT_FALSE(report.BreakOccurred());
    report.SetEndBreak();
    by_col.SetEndBreak();
    EXPECT_TRUE(report.BreakOccurred());
    EXPECT_TRUE(report.BreakOccurred()); // the end mark stays until cleared
    EXPECT_EQ(stmt_.FirstBreakRule(), &report);
    report.ClearBreak();
    EXPECT_EQ(stmt_.FirstBreakRule(), &by_col);
}

TEST_F(RptCalcRule, ResetWalksToTheNextBrokenRule) {
    CalcRule& r0 = stmt_.AddRule();
    CalcRule& r1 = stmt_.AddRule();
    CalcRule& r2 = stmt_.AddRule();
    CalcRule& r3 = stmt_.AddRule();
    DbBreakCol& b0 = r0.AddBreakCol();
    r1.AddBreakCol();
    DbBreakCol& b2 = r2.AddBreakCol();
    DbBreakCol& b3 = r3.AddBreakCol();
    // A new value of an outer column breaks the rules after it: marks in rule order.
    b0.SetMark();
    b2.SetMark();
    b3.SetMark();
    ASSERT_EQ(stmt_.FirstBreakRule(), &r0);
    EXPECT_FALSE(b0.Marked());
    EXPECT_EQ(r0.Reset(), &r2); // r1 did not break
    EXPECT_FALSE(b2.Marked());  // the mark is taken on the way
    EXPECT_EQ(r2.Reset(), &r3);
    EXPECT_EQ(r3.Reset(), nullptr);
    EXPECT_EQ(stmt_.FirstBreakRule(), nullptr);
    EXPECT_EQ(r1.Reset(), nullptr);
}

} // namespace
