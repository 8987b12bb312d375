// The columnar format's live tests: a session on the repshop fixture with reports of the columnar
// device written to a file, the three customers they mostly show, and the group total rule.
//
// Threads: one test thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "file_report.h"
#include "report/format/fdev_field.h"
#include "report/format/format_calc.h"
#include "report/odbc/stmt.h"

namespace rpt_test {

// CALCULATE SUM (qty) [LABEL label] BREAK ON (custno) SKIP: the group total of several cases.
inline rpt::CalcRule& add_qty_sum_by_custno(rpt::DbStmt& st, const char* label) {
    rpt::CalcRule& sum = st.AddRule();
    sum.SetFunction(rpt::CALC_SUM);
    if (label != nullptr)
        sum.SetLabel(label);
    sum.AddCalcCol().SetIdent("qty");
    sum.AddBreakCol().SetIdent("custno");
    sum.skip_lines = 1;
    return sum;
}

class RptFieldLive : public FileReportLive {
  protected:
    void SetUp() override { Connect(nullptr); }

    using FileReportLive::report;
    // A report of the columnar device, expected to succeed.
    std::string report(const char* sql, const std::function<void(rpt::DbStmt&)>& before = {},
                       const std::function<void(rpt::DbStmt&)>& adjust = {}) {
        return FileReportLive::report<rpt::FDev_FIELD>(sql, before, adjust);
    }
};

// CUSTNO (right-aligned, 6 wide) and NAME (left, cut to 8) of the first three customers.
inline constexpr const char* kThree = "SELECT CUSTNO, NAME FROM CUSTOMERS WHERE CUSTNO <= 3 ORDER BY CUSTNO";

inline void narrow_columns(rpt::DbStmt& st) {
    ASSERT_EQ(st.ColCount(), 2);
    st.Column(0).Fmt()->width = 6;
    st.Column(1).Fmt()->width = 8;
}

inline constexpr const char* kHead1 = "              PAGE 1\nCUSTNO NAME    \n";
inline constexpr const char* kHead2 = "              PAGE 2\nCUSTNO NAME    \n";
inline constexpr const char* kRow1 = "     1 O'Brien \n";
inline constexpr const char* kRow2 = "     2 Say \"che\n";
inline constexpr const char* kRow3 = "     3 Back\\sla\n";

} // namespace rpt_test
