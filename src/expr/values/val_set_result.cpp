// VAL_ENTRY::SetResult: a value of one form stored in a requested type. Numbers meet dates here
// as seconds (the getters count days); failures to set up a value are broken invariants.
#include "engine/util/panic.h"
#include "expr/dump_text.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_numbers.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_text.h"

namespace {

// Stores a NULL, a number, a date form or another value in a result pointer, converted to the type
// the caller asks for. The overload taking a value resolves it and forwards to the overload for
// its form, which calls a Setup function directly or goes through store_secs. FldType_Invalid as
// the requested type means the source's own type for numbers and date forms. A failing Setup call
// ends in PANIC, so callers get no status to check.
void must(int rc, const char* text) {
    if (rc != 0)
        PANIC(text);
}

void check_result(ValPtr* result) {
    if (result == nullptr)
        PANIC("result != NULL");
}

void store_text(ValPtr* result, const char* text) {
    must(SetupSTRING_VAL(result, text), "VAL_ENTRY::SetResult SetupSTRING_VAL failed");
}

// Seconds in every type but String, which the caller has handled.
void store_secs(ValPtr* result, FieldType type, xtime_t secs) {
    switch (type) {
    case FldType_Int:
        must(SetupINT_VAL(result, low32(secs)), "VAL_ENTRY::SetResult SetupINT_VAL failed");
        return;
    case FldType_Double:
        must(SetupDOUBLE_VAL(result, static_cast<double>(secs)),
             "VAL_ENTRY::SetResult SetupDOUBLE_VAL failed");
        return;
    case FldType_Date:
        must(SetupDATE_VAL(result, secs), "VAL_ENTRY::SetResult SetupDATE_VAL failed");
        return;
    case FldType_Time:
        must(SetupTIME_VAL(result, secs), "VAL_ENTRY::SetResult SetupTIME_VAL failed");
        return;
    case FldType_Timestamp:
        must(SetupTIMESTAMP_VAL(result, secs), "VAL_ENTRY::SetResult SetupTIMESTAMP_VAL failed");
        return;
    // The callers have replaced FldType_Invalid and handled String by now, so what arrives here is
    // a type that cannot hold seconds, such as FldType_Param.
    default:
        PANIC("VAL_ENTRY::SetResult invalid type");
    }
}

// The date, time and timestamp forms: natural is the form's own type.
void store_xtime(ValPtr* result, FieldType type, FieldType natural, xtime_t secs) {
    check_result(result);
    if (type == FldType_Invalid)
        type = natural;
    // The text is rendered by natural, since type is String here: the same seconds read
    // differently as a date, a time or a timestamp.
    if (type == FldType_String) {
        char text[XTIME_TEXT_SIZE];
        xtime_convert_text(natural, secs, text);
        store_text(result, text);
        return;
    }
    store_secs(result, type, secs);
}

} // namespace

// Gives the NULL form of the type. There is no source to take a type from, so FldType_Invalid
// panics here, unlike in the overloads for numbers and date forms.
void VAL_ENTRY::SetResult(ValPtr* result, FieldType type) {
    check_result(result);
    switch (type) {
    case FldType_String:
        must(SetupSTRING_VAL(result), "VAL_ENTRY::SetResult SetupSTRING_VAL failed");
        return;
    case FldType_Int:
        must(SetupINT_VAL(result), "VAL_ENTRY::SetResult SetupINT_VAL failed");
        return;
    case FldType_Double:
        must(SetupDOUBLE_VAL(result), "VAL_ENTRY::SetResult SetupDOUBLE_VAL failed");
        return;
    case FldType_Date:
        must(SetupDATE_VAL(result), "VAL_ENTRY::SetResult SetupDATE_VAL failed");
        return;
    case FldType_Time:
        must(SetupTIME_VAL(result), "VAL_ENTRY::SetResult SetupTIME_VAL failed");
        return;
    case FldType_Timestamp:
        must(SetupTIMESTAMP_VAL(result), "VAL_ENTRY::SetResult SetupTIMESTAMP_VAL failed");
        return;
    default:
        PANIC("VAL_ENTRY::SetResult invalid type");
    }
}

void VAL_ENTRY::SetResult(ValPtr* result, FieldType type, int v) {
    check_result(result);
    switch (type) {
    case FldType_Invalid:
    case FldType_Int:
        must(SetupINT_VAL(result, v), "VAL_ENTRY::SetResult SetupINT_VAL failed");
        return;
    case FldType_String: {
        char text[NUMBER_TEXT_SIZE];
        int_text(v, text);
        store_text(result, text);
        return;
    }
    case FldType_Double:
        must(SetupDOUBLE_VAL(result, v), "VAL_ENTRY::SetResult SetupDOUBLE_VAL failed");
        return;
    default:
        // The date types take v as seconds, not days: 86400 is stored as 86400, the length of one
        // day.
        store_secs(result, type, v);
    }
}

void VAL_ENTRY::SetResult(ValPtr* result, FieldType type, double x) {
    check_result(result);
    switch (type) {
    case FldType_Invalid:
    case FldType_Double:
        must(SetupDOUBLE_VAL(result, x), "VAL_ENTRY::SetResult SetupDOUBLE_VAL failed");
        return;
    case FldType_String: {
        char text[NUMBER_TEXT_SIZE];
        double_text(x, text);
        store_text(result, text);
        return;
    }
    case FldType_Int:
        must(SetupINT_VAL(result, double_to_int32(x)), "VAL_ENTRY::SetResult SetupINT_VAL failed");
        return;
    default:
        store_secs(result, type, double_to_xtime(x));
    }
}

// The three wrappers each carry an xtime_t; their distinct types let overload resolution pick the
// natural type, which decides the text form and the result for FldType_Invalid.
void VAL_ENTRY::SetResult(ValPtr* result, FieldType type, DateVal d) {
    store_xtime(result, type, FldType_Date, d.secs);
}

void VAL_ENTRY::SetResult(ValPtr* result, FieldType type, TimeVal t) {
    store_xtime(result, type, FldType_Time, t.secs);
}

void VAL_ENTRY::SetResult(ValPtr* result, FieldType type, TimestampVal s) {
    store_xtime(result, type, FldType_Timestamp, s.secs);
}

void VAL_ENTRY::SetResult(ValPtr* result, FieldType type, VAL_ENTRY* val) {
    check_result(result);
    if (val == nullptr)
        PANIC("val != NULL");
    // A placeholder is resolved before the type is read, because the checks and casts below go by
    // ValType().
    val = resolve_param(val);
    FieldType from = val->ValType();
    // Text is not converted to numbers or dates here, and FldType_Invalid is refused too. The test
    // precedes the NULL test, so even a NULL string requested as Int panics.
    if (from == FldType_String && type != FldType_String)
        PANIC("type == FldType_String");
    if (from < FldType_String || from > FldType_Timestamp)
        PANIC("VAL_ENTRY::SetResult invalid data type");
    if (val->NullForAssign()) {
        SetResult(result, type);
        return;
    }
    // Numbers and date forms are read out of val before the result is changed, so val may be the
    // value *result holds even when a change of type replaces it.
    switch (from) {
    case FldType_String:
        store_text(result, static_cast<STRING_VAL_ENTRY*>(val)->Text());
        return;
    case FldType_Int:
        SetResult(result, type, static_cast<int>(static_cast<INT_VAL_ENTRY*>(val)->value));
        return;
    case FldType_Double:
        SetResult(result, type, static_cast<DOUBLE_VAL_ENTRY*>(val)->value);
        return;
    case FldType_Date:
        SetResult(result, type, DateVal{static_cast<XTIME_VAL_ENTRY*>(val)->value});
        return;
    case FldType_Time:
        SetResult(result, type, TimeVal{static_cast<XTIME_VAL_ENTRY*>(val)->value});
        return;
    // The range check above leaves Timestamp for this branch.
    default:
        SetResult(result, type, TimestampVal{static_cast<XTIME_VAL_ENTRY*>(val)->value});
        return;
    }
}
