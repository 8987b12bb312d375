// Aggregates and break columns: their place in the rule's lists, the script's column reference,
// the reset after a break.

#include "report/odbc/value_calc.h"

#include <cstring>

#include "report/format/format_calc.h"
#include "report/util/panic.h"

namespace rpt {
// Keeps aggregates and break columns in their rule's two lists and holds the script's reference to
// a result column. A reference can be set once, by name or by number, as both setters assert that
// neither was set before. Constructors append to the rule's list and destructors unlink through
// the rule's own first and last pointers, so the rule must outlive its columns.
void DbColRef::SetIdent(const char* ident) {
    RPT_ASSERT(ident != nullptr && !has_ident_ && !by_number_);
    ident_ = ident;
    has_ident_ = true;
}

void DbColRef::SetColIdx(int idx) {
    RPT_ASSERT(idx >= 0 && !has_ident_ && !by_number_);
    col_idx_ = idx;
    by_number_ = true;
}

DbCalcCol::DbCalcCol(CalcRule& rule) : rule_(&rule) {
    LinkLast(rule.calc_first_, rule.calc_last_);
}

DbCalcCol::~DbCalcCol() {
    Unlink(rule_->calc_first_, rule_->calc_last_);
}

void DbCalcCol::Clear() {
    DbValue::Clear();
    // Size 0 frees the accumulator's buffer; Bind allocates one again.
    acc_.Prepare(0, 0);
}

const char* DbCalcCol::Title() const {
    const char* title = DbValue::Title();
    if (title != nullptr)
        return title;
    return calc_function_name(rule_->Function());
}

void DbCalcCol::Reset() {
    acc_.Reset();
}

DbBreakCol::DbBreakCol(CalcRule& rule) : rule_(&rule) {
    LinkLast(rule.break_first_, rule.break_last_);
}

DbBreakCol::~DbBreakCol() {
    Unlink(rule_->break_first_, rule_->break_last_);
}

DbBreakCol* DbBreakCol::NextForColumn() const {
    // Starts after this column, so repeated calls walk forward and end. Unresolved references
    // share index -1 and would match each other.
    for (DbBreakCol* b = Next(); b != nullptr; b = b->Next())
        if (b->ColIdx() == ColIdx())
            return b;
    return nullptr;
}

} // namespace rpt
