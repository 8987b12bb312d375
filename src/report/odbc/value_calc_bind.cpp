// Aggregates and break columns against a statement's result: binding by name or number, the
// operations that forward to the referenced column, an aggregate's own value.

#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value_calc.h"
#include "report/util/panic.h"

namespace rpt {

// Ties aggregates and break columns to the columns of a statement's result. Bind comes first: it
// resolves the reference to an index, through which the forwarding methods then reach the column
// on each call. A name is looked up again at every Bind and leaves index -1 on failure, while a
// number is only checked against the column count: with three columns, 2 binds and 3 fails. COUNT
// answers for itself as a 32-bit integer, except for its display width, which stays the column's.
int DbColRef::Resolve(CalcRule& rule) {
    DbStmt& stmt = rule.Stmt();
    if (has_ident_) {
        col_idx_ = -1;
        int idx = -1;
        if (stmt.FindColumn(ident_.c_str(), &idx) != nullptr) {
            col_idx_ = idx;
            return 0;
        }
    } else if (by_number_ && col_idx_ < stmt.ColCount()) {
        return 0;
    }
    stmt.Session()->Err().ErrColumnNotFound(__FILE__, __LINE__);
    return -1;
}

DbColumn& DbCalcCol::Col() const {
    RPT_ASSERT(ColIdx() >= 0);
    return rule_->Stmt().Column(ColIdx());
}

int DbCalcCol::Bind() {
    if (Resolve(*rule_) != 0)
        return -1;
    DbColumn& col = Col();
    int function = rule_->Function();
    if (function == CALC_COUNT) {
        // The count gets an integer format of its own, as wide as the column's.
        Format& fmt = rule_->Stmt().Formats().Add();
        if (col.Fmt() != nullptr)
            fmt.width = col.Fmt()->width;
        // Prepared before Init, which is handed this object: ValSize answers from the accumulator
        // and is 4 by then.
        acc_.Prepare(SQL_C_LONG, 4);
        if (fmt.Init(*rule_->Stmt().Session(), *this) != 0)
            return -1;
        SetFmt(&fmt);
    } else if (function != CALC_NONE) {
        SetFmt(col.Fmt());
        // Add later asserts that each source value has exactly this size.
        acc_.Prepare(col.ValType(), col.ValSize());
    } else {
        acc_.Prepare(0, 0);
    }
    // Reached only on success, so a failed Bind adds no use to the column.
    col.AddUse(COL_USE_CALC);
    return 0;
}

int DbCalcCol::SqlType() const {
    return rule_->Function() == CALC_COUNT ? SQL_INTEGER : Col().SqlType();
}

int DbCalcCol::Precision() const {
    // Ten digits hold the largest 32-bit count, 2147483647.
    return rule_->Function() == CALC_COUNT ? 10 : Col().Precision();
}

int DbCalcCol::Scale() const {
    return rule_->Function() == CALC_COUNT ? 0 : Col().Scale();
}

int DbCalcCol::Nullable() const {
    return rule_->Function() == CALC_COUNT ? 0 : Col().Nullable();
}

int DbCalcCol::DispWidth() const {
    return Col().DispWidth();
}

int DbCalcCol::ValType() const {
    return rule_->Function() == CALC_COUNT ? SQL_C_LONG : Col().ValType();
}

const void* DbCalcCol::Val() {
    // AVG is worked out on demand from the running sum and count; the others hand out the live
    // buffer, which later rows change. A NULL aggregate still returns a pointer here, and ValLen
    // is what tells it is NULL.
    switch (rule_->Function()) {
    case CALC_NONE:
        return nullptr;
    case CALC_AVG:
        return acc_.Avg();
    default:
        return acc_.Buf();
    }
}

DbColumn& DbBreakCol::Col() const {
    RPT_ASSERT(ColIdx() >= 0);
    return rule_->Stmt().Column(ColIdx());
}

int DbBreakCol::Bind() {
    if (Resolve(*rule_) != 0)
        return -1;
    DbColumn& col = Col();
    SetFmt(col.Fmt());
    col.AddUse(COL_USE_BREAK);
    return 0;
}

int DbBreakCol::SqlType() const {
    return Col().SqlType();
}

int DbBreakCol::Precision() const {
    return Col().Precision();
}

int DbBreakCol::Scale() const {
    return Col().Scale();
}

int DbBreakCol::Nullable() const {
    return Col().Nullable();
}

int DbBreakCol::DispWidth() const {
    return Col().DispWidth();
}

const void* DbBreakCol::Val() {
    const void* prev = Col().PrevVal();
    // Unlike an aggregate's Val, which is null for CALC_NONE, this one does not return null.
    RPT_ASSERT(prev != nullptr);
    return prev;
}

int DbBreakCol::ValType() const {
    return Col().ValType();
}

int DbBreakCol::ValSize() const {
    return Col().ValSize();
}

int64_t DbBreakCol::ValLen() const {
    return Col().ValLen();
}

} // namespace rpt
