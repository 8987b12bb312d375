// Fetching rows: the rules take the row before the next one replaces it, the columns keep the
// previous values, and the break marks of the new row or the end of the data are set for the report
// loop.

#include "report/format/format_calc.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {

int DbStmt::Fetch() {
    RPT_ASSERT(stmt_ != SQL_NULL_HSTMT);
    if ((flags_ & STMT_F_PUSHED_BACK) != 0) {
        flags_ &= ~STMT_F_PUSHED_BACK;
        return 0;
    }
    if ((flags_ & STMT_F_END) != 0)
        return 1;
    debug_print('O', 3, "DbStmt::Fetch");
    const bool had_row = (flags_ & STMT_F_FETCHED) != 0;
    if (had_row) {
        for (auto& rule : rules_)
            if (int rc = rule->Calculate(); rc != 0)
                return rc;
    } else {
        for (int i = 0; i < col_count_; ++i)
            columns_[i].InitPrev();
    }
    for (int i = 0; i < col_count_; ++i)
        columns_[i].SavePrev();
    for (auto& rule : rules_)
        rule->ClearBreak();

    bool end_of_data = false;
    if (row_limit_ != 0 && rows_fetched_ >= row_limit_) {
        end_of_data = true; // the driver is not asked
    } else {
        if (row_limit_ != 0)
            ++rows_fetched_;
        SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA)
            end_of_data = true;
        else if (CheckCall(rc, "SQLFetch", __FILE__, __LINE__) != 0)
            return -1;
    }
    if (end_of_data) {
        for (auto& rule : rules_)
            rule->SetEndBreak();
        flags_ |= STMT_F_END;
        return 1;
    }

    for (int i = 0; i < col_count_; ++i) {
        DbColumn& col = columns_[i];
        // Before the first row this only sets the repeat flags.
        if (col.Changed() != 0 && had_row && (col.UseFlags() & COL_USE_BREAK) != 0) {
            for (auto& rule : rules_)
                for (DbBreakCol* b = rule->FindBreakCol(i); b != nullptr; b = b->NextForColumn())
                    b->SetMark();
        }
    }
    flags_ |= STMT_F_FETCHED;
    return 0;
}

} // namespace rpt
