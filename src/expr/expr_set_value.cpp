// The result setters of EXPR: a value of one form stored in the node's result, converted to the
// node's forced type when one is set. Numbers cannot fail but by a broken invariant; strings can
// run out of memory.
#include "engine/util/panic.h"
#include "expr/expr.h"
#include "expr/expr_status.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

namespace {

// The forced type when it differs from natural, else FldType_Invalid.
FieldType conversion(const EXPR& e, FieldType natural) {
    FieldType forced = static_cast<FieldType>(e.meta.info_type);
    return forced == natural ? FldType_Invalid : forced;
}

int must(int rc, const char* text) {
    if (rc != 0)
        PANIC(text);
    return 0;
}

// Whether a string may be stored: no type or String forced. A string value cannot take another
// type, which SQL text can ask for (a UNION column), so that is a status, not a panic.
int string_allowed(const EXPR& e) {
    FieldType forced = static_cast<FieldType>(e.meta.info_type);
    if (forced != FldType_Invalid && forced != FldType_String)
        return EXPR_FAIL(Q_INVEXPR, "string value cannot take the forced type");
    return 0;
}

// A string setter's result: the node must exist; only its buffer may fail.
int string_result(ValPtr* p, int rc) {
    if (rc != 0 && *p == nullptr)
        PANIC("EXPR::SetValue SetupSTRING_VAL failed");
    return rc;
}

} // namespace

int EXPR::SetValue(NullVal null_of) {
    ValPtr* p = ResultAddr();
    if (null_of.type == FldType_String) {
        if (int rc = string_allowed(*this))
            return rc;
        return string_result(p, SetupSTRING_VAL(p));
    }
    if (FieldType forced = conversion(*this, null_of.type)) {
        VAL_ENTRY::SetResult(p, forced);
        return 0;
    }
    switch (null_of.type) {
    case FldType_Int:
        return must(SetupINT_VAL(p), "EXPR::SetValue SetupINT_VAL failed");
    case FldType_Double:
        return must(SetupDOUBLE_VAL(p), "EXPR::SetValue SetupDOUBLE_VAL failed");
    case FldType_Date:
        return must(SetupDATE_VAL(p), "EXPR::SetValue SetupDATE_VAL failed");
    case FldType_Time:
        return must(SetupTIME_VAL(p), "EXPR::SetValue SetupTIME_VAL failed");
    case FldType_Timestamp:
        return must(SetupTIMESTAMP_VAL(p), "EXPR::SetValue SetupTIMESTAMP_VAL failed");
    default:
        PANIC("EXPR::SetValue invalid type");
    }
}

int EXPR::SetValue(int v) {
    ValPtr* p = ResultAddr();
    if (FieldType forced = conversion(*this, FldType_Int)) {
        VAL_ENTRY::SetResult(p, forced, v);
        return 0;
    }
    return must(SetupINT_VAL(p, v), "EXPR::SetValue SetupINT_VAL failed");
}

int EXPR::SetValue(double v) {
    ValPtr* p = ResultAddr();
    if (FieldType forced = conversion(*this, FldType_Double)) {
        VAL_ENTRY::SetResult(p, forced, v);
        return 0;
    }
    return must(SetupDOUBLE_VAL(p, v), "EXPR::SetValue SetupDOUBLE_VAL failed");
}

int EXPR::SetValue(DateVal v) {
    ValPtr* p = ResultAddr();
    if (FieldType forced = conversion(*this, FldType_Date)) {
        VAL_ENTRY::SetResult(p, forced, v);
        return 0;
    }
    return must(SetupDATE_VAL(p, v.secs), "EXPR::SetValue SetupDATE_VAL failed");
}

int EXPR::SetValue(TimeVal v) {
    ValPtr* p = ResultAddr();
    if (FieldType forced = conversion(*this, FldType_Time)) {
        VAL_ENTRY::SetResult(p, forced, v);
        return 0;
    }
    return must(SetupTIME_VAL(p, v.secs), "EXPR::SetValue SetupTIME_VAL failed");
}

int EXPR::SetValue(TimestampVal v) {
    ValPtr* p = ResultAddr();
    if (FieldType forced = conversion(*this, FldType_Timestamp)) {
        VAL_ENTRY::SetResult(p, forced, v);
        return 0;
    }
    return must(SetupTIMESTAMP_VAL(p, v.secs), "EXPR::SetValue SetupTIMESTAMP_VAL failed");
}

int EXPR::SetValue(const char* text) {
    if (int rc = string_allowed(*this))
        return rc;
    ValPtr* p = ResultAddr();
    return string_result(p, SetupSTRING_VAL(p, text));
}

int EXPR::SetValue(const char* buffer, uint64_t n) {
    if (int rc = string_allowed(*this))
        return rc;
    ValPtr* p = ResultAddr();
    return string_result(p, SetupSTRING_VAL(p, buffer, n));
}

int EXPR::SetValue(char fill, uint64_t n) {
    if (int rc = string_allowed(*this))
        return rc;
    ValPtr* p = ResultAddr();
    return string_result(p, SetupSTRING_VAL(p, fill, n));
}
