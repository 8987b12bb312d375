// DATEFMT: evaluation and the declared width.
#include "expr/functions/date_strftime.h"

#include "calendar/date_format.h"
#include "engine/util/panic.h"
#include "expr/values/val_entry.h"

// Formats the date in the slot by the operand's format text and declares the result's width
// beforehand. Apply writes into a fixed local area and gives NULL for a date that cannot be broken
// down. DeriveInfo measures a constant format with the same format_date call, using the date as
// well when the slot is constant; a constant date that cannot be broken down is an error there.
EXPR_SCALAR_STRFTIME::EXPR_SCALAR_STRFTIME() : EXPR_UNARY_STRING_MULTPARAM(Expr_SCALAR_STRFTIME, 1) {
    SetParamType(0, PARAM::Type_Numeric);
}

int EXPR_SCALAR_STRFTIME::Apply(VAL_ENTRY* val) {
    if (int rc = CheckArgs(val); rc != 0 || AnyArgNull(val))
        return rc;
    xtime_t t = XTIME_NULL;
    if (int rc = ParamValue(0)->GetDate(&t))
        return rc;
    const struct tm* tm = time_to_tm(&t);
    if (tm == nullptr)
        return SetValue(NullVal{FldType_String});
    // The extra byte holds the terminator, so a text of exactly DATEFMT_RESULT_MAX characters
    // still fits.
    char text[DATEFMT_RESULT_MAX + 1];
    int n = format_date(text, sizeof text, static_cast<STRING_VAL_ENTRY*>(val)->Text(), tm);
    if (n < 0)
        return string_fail("DATEFMT: formatting failed");
    return SetValue(text, static_cast<uint64_t>(n));
}

int EXPR_SCALAR_STRFTIME::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (int rc = DeriveStringOperand(info))
        return rc;
    FieldInfo format_info;
    if (int rc = expr->Info(&format_info))
        return rc;
    int64_t w = DATEFMT_RESULT_MAX;
    // The type test protects the cast to STRING_VAL_ENTRY below. A format that is not constant, or
    // not known to be a String, keeps the largest width.
    if (expr->IsConstExpr() && format_info.type == FldType_String) {
        if (int rc = expr->Eval())
            return rc;
        VAL_ENTRY* f = resolve_param(expr->Result());
        if (f->Null())
            w = 0; // the result is always NULL
        else if (int rc = DeriveWidth(static_cast<STRING_VAL_ENTRY*>(f)->Text(), &w))
            return rc;
    }
    string_width_info(info, w);
    return 0;
}

int EXPR_SCALAR_STRFTIME::DeriveWidth(const char* format, int64_t* width) {
    int rc = 0;
    const struct tm* tm = nullptr;
    // rc has a meaning only when this returns true; a slot that is not constant is no error and
    // leaves tm null.
    if (ComputeConstSlots(&rc)) {
        if (rc != 0)
            return rc;
        // A NULL constant date also leaves tm null, so the width then comes from the format alone.
        if (!AnyParamNull()) {
            xtime_t t = XTIME_NULL;
            if (int g = ParamValue(0)->GetDate(&t))
                return g;
            tm = time_to_tm(&t);
            if (tm == nullptr)
                return string_fail("DATEFMT: invalid date");
        }
    }
    // A null buffer asks for the length only. If the format cannot be measured, the largest width
    // is declared and deriving still succeeds.
    int n = format_date(nullptr, 0, format, tm);
    *width = n < 0 ? DATEFMT_RESULT_MAX : n;
    return 0;
}

EXPR* EXPR_SCALAR_STRFTIME::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_STRFTIME");
}

void EXPR_SCALAR_STRFTIME::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "DATEFMT");
}
