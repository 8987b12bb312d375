// The shared body of the one-argument date functions.
#include <cstring>

#include "calendar/calendar_names.h"
#include "calendar/date_format.h"
#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/functions/date_funcs.h"
#include "expr/functions/string_base.h"
#include "expr/values/val_entry.h"

// Runs a one-argument date function from its table row, def_. Apply checks the argument, reads it
// as a date or a time, breaks it down and lets the row's compute function set the result.
// DeriveInfo declares the row's result type and, for day and month names, a width. A constant
// argument is evaluated for that width, so a constant date that cannot be broken down fails
// already there, while Apply gives NULL for one.
int EXPR_DATE_FUNC1::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (def_->result == FldType_String)
        return DeriveNameWidth(info);
    return DeriveNumInfo(info, def_->result);
}

int EXPR_DATE_FUNC1::DeriveNameWidth(FieldInfo* info) {
    // DAYNAME and MONTHNAME are the only rows with a String result, so any other code reaching
    // this method is MONTHNAME.
    bool day = def_->code == Expr_SCALAR_DAYNAME;
    if (int rc = DeriveNumInfo(info, FldType_String))
        return rc;
    FieldInfo arg;
    if (int rc = expr->Info(&arg))
        return rc;
    // An unbound placeholder is not known yet: it is sized as any argument.
    if (!expr->IsConstExpr() || arg.type == FldType_Param) {
        string_width_info(info, day ? longest_day_name() : longest_month_name());
        return 0;
    }
    if (int rc = expr->Eval())
        return rc;
    xtime_t t = XTIME_NULL;
    if (int rc = resolve_param(expr->Result())->GetDate(&t))
        return rc;
    const struct tm* tm = time_to_tm(&t);
    if (tm == nullptr)
        return EXPR_FAIL(Q_INVEXPR, "%s", day ? "DAYNAME: invalid date" : "MONTHNAME: invalid date");
    // Without a buffer format_date only measures: a date whose day is written as Monday declares a
    // width of 6.
    string_width_info(info, format_date(nullptr, 0, day ? "%A" : "%B", tm));
    return 0;
}

int EXPR_DATE_FUNC1::Apply(VAL_ENTRY* val) {
    if (int rc = CheckArg(val, def_->result); rc != 0 || val->Null())
        return rc;
    xtime_t t = XTIME_NULL;
    if (int rc = def_->time_arg ? val->GetTime(&t) : val->GetDate(&t))
        return rc;
    const struct tm* broken = time_to_tm(&t);
    if (broken == nullptr)
        return SetValue(NullVal{def_->result});
    // time_to_tm returns a static result, and functions such as MONTHBEG change the fields they
    // are given, so they work on a copy.
    struct tm tm = *broken;
    return def_->compute(*this, &tm);
}

EXPR* EXPR_DATE_FUNC1::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, def_->class_name);
}

void EXPR_DATE_FUNC1::Dump(char* buffer, int* length) {
    dump_append(buffer, length, "%s(", def_->keyword);
    DumpPrefix(buffer, length, "");
    dump_append(buffer, length, ")");
}
