// CALCULATE rules: function and label, their columns, accumulation row by row, break detection
// and the reset after a break line.

#include "report/format/format_calc.h"

#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/util/panic.h"

namespace rpt {
// Accumulates column values for a rule and tells when its break line is due. Prepare binds the
// columns before rows arrive, Calculate adds a row, BreakOccurred tests and consumes marks, and
// Reset clears the aggregates and looks for the next rule that broke. The vectors own the columns,
// while the loops walk linked lists through the same objects.
CalcRule::CalcRule(DbStmt& stmt) : stmt_(&stmt) {}

// The columns go first: their destructors unlink them from this rule's lists.
CalcRule::~CalcRule() {
    calc_cols_.clear();
    break_cols_.clear();
}

void CalcRule::SetFunction(int function) {
    calc_function_name(function); // panics for a code outside COUNT .. MAX
    function_ = function;
}

void CalcRule::SetLabel(const char* label) {
    // The flag keeps an empty label apart from none: with "" Label returns the empty text, with
    // null it falls back to the function's name.
    has_label_ = label != nullptr;
    label_ = label ? label : "";
}

const char* CalcRule::Label() const {
    if (has_label_)
        return label_.c_str();
    return function_ == CALC_NONE ? nullptr : calc_function_name(function_);
}

DbCalcCol& CalcRule::AddCalcCol() {
    calc_cols_.push_back(std::unique_ptr<DbCalcCol>(new DbCalcCol(*this)));
    // The reference stays valid when more columns are added, because the vector moves only the
    // pointers.
    return *calc_cols_.back();
}

DbBreakCol& CalcRule::AddBreakCol() {
    break_cols_.push_back(std::unique_ptr<DbBreakCol>(new DbBreakCol(*this)));
    return *break_cols_.back();
}

int CalcRule::Prepare() {
    for (DbCalcCol* c = calc_first_; c != nullptr; c = c->Next())
        if (int rc = c->Bind(); rc != 0)
            return rc;
    for (DbBreakCol* b = break_first_; b != nullptr; b = b->Next())
        if (int rc = b->Bind(); rc != 0)
            return rc;
    return 0;
}

int CalcRule::Calculate() {
    for (DbCalcCol* c = calc_first_; c != nullptr; c = c->Next()) {
        // A failure stops the loop at once; aggregates earlier in the list have already taken this
        // row, so repeating the call would add it to them twice.
        if (c->acc_.Add(function_, c->Col()) != 0) {
            stmt_->Session()->Err().ErrInvalidCalcType(__FILE__, __LINE__);
            return -1;
        }
    }
    return 0;
}

bool CalcRule::BreakOccurred() {
    // The end mark is not consumed here, so the answer stays true until ClearBreak.
    if (end_break_)
        return true;
    for (DbBreakCol* b = break_first_; b != nullptr; b = b->Next()) {
        if (b->Marked()) {
            // Only the first mark found is cleared. With two marked columns, successive calls
            // return true, true and then false.
            b->ClearMark();
            return true;
        }
    }
    return false;
}

CalcRule* CalcRule::Reset() {
    for (DbCalcCol* c = calc_first_; c != nullptr; c = c->Next())
        c->Reset();
    // The search starts after this rule and uses up a mark of the rule it returns, so the caller
    // should act on that result instead of asking BreakOccurred again.
    for (CalcRule* r = stmt_->NextRule(*this); r != nullptr; r = stmt_->NextRule(*r))
        if (r->BreakOccurred())
            return r;
    return nullptr;
}

void CalcRule::ClearBreak() {
    end_break_ = false;
    for (DbBreakCol* b = break_first_; b != nullptr; b = b->Next())
        b->ClearMark();
}

DbCalcCol* CalcRule::FindCalcCol(int col_idx) const {
    RPT_ASSERT(col_idx >= 0);
    for (DbCalcCol* c = calc_first_; c != nullptr; c = c->Next())
        if (c->ColIdx() == col_idx)
            return c;
    return nullptr;
}

DbBreakCol* CalcRule::FindBreakCol(int col_idx) const {
    RPT_ASSERT(col_idx >= 0);
    for (DbBreakCol* b = break_first_; b != nullptr; b = b->Next())
        if (b->ColIdx() == col_idx)
            return b;
    return nullptr;
}

} // namespace rpt
