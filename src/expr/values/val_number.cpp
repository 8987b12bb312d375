// INT_VAL_ENTRY and DOUBLE_VAL_ENTRY. The getters read the held number even when the value is
// NULL; a number meets a date as a day count (0 gives no date).
#include "common/gdebug.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/values/val_compare.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_numbers.h"
#include "expr/values/val_setup.h"

namespace {

// The NULL form of type (own when 0), or the value in the form of the number.
template <class N> int assign_number(VAL_ENTRY* v, N number, FieldType own, ValPtr* result, FieldType type) {
    // NULL is tested first because a NULL number still holds its old value. The NULL form of
    // SetResult has no natural type, so type 0 is replaced by own here; the number form works out
    // its type from the argument.
    if (v->Null())
        VAL_ENTRY::SetResult(result, type == FldType_Invalid ? own : type);
    else
        VAL_ENTRY::SetResult(result, type, number);
    return 0;
}

} // namespace

int INT_VAL_ENTRY::DeriveInfo(FieldInfo* info) {
    set_int_info(info);
    return 0;
}

void INT_VAL_ENTRY::ClearToZero() {
    // A number that is not NULL keeps its value: 7 stays 7, while a NULL that still holds 7
    // becomes 0.
    if (null_flag == 0)
        return;
    value = 0;
    null_flag = 0;
}

bool INT_VAL_ENTRY::IsFalse() {
    return value == 0 || Null();
}

int INT_VAL_ENTRY::GetInt(int32_t* out) {
    *out = value;
    return 0;
}

int INT_VAL_ENTRY::GetDouble(double* out) {
    *out = value;
    return 0;
}

// Day 1 gives 86400 seconds.
int INT_VAL_ENTRY::GetDate(xtime_t* out) {
    *out = value == 0 ? XTIME_NULL : day_to_secs(value);
    return 0;
}

// Here the number counts seconds, not days: 3600 stays 3600. GetTimestamp reads it the same way,
// so 1 is one day as a date but one second as a timestamp.
int INT_VAL_ENTRY::GetTime(xtime_t* out) {
    *out = value == 0 ? XTIME_NULL : value;
    return 0;
}

int INT_VAL_ENTRY::GetTimestamp(xtime_t* out) {
    return GetTime(out);
}

int INT_VAL_ENTRY::AssignTo(ValPtr* result, FieldType type) {
    // The cast selects the int form of SetResult.
    return assign_number(this, static_cast<int>(value), FldType_Int, result, type);
}

int INT_VAL_ENTRY::Compare(VAL_ENTRY* right, int* out) {
    return compare_values(this, right, out);
}

void INT_VAL_ENTRY::Text(char* buffer, int* length) {
    dump_append(buffer, length, "%d", value);
}

// The trace prints the held number even when the value is NULL, unlike Dump, which prints NULL.
void INT_VAL_ENTRY::TraceItem() {
    gdebug_printf('Y', 3, "%sINT_VAL_ENTRY(%d)", BuildTracePrefix(), value);
}

int DOUBLE_VAL_ENTRY::DeriveInfo(FieldInfo* info) {
    set_double_info(info);
    return 0;
}

void DOUBLE_VAL_ENTRY::ClearToZero() {
    if (null_flag == 0)
        return;
    value = 0.0;
    null_flag = 0;
}

bool DOUBLE_VAL_ENTRY::IsFalse() {
    return value == 0.0 || Null();
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. A value outside the int range gives
// INT32_MIN and still returns 0.
int DOUBLE_VAL_ENTRY::GetInt(int32_t* out) {
    *out = double_to_int32(value);
    return 0;
}

int DOUBLE_VAL_ENTRY::GetDouble(double* out) {
    *out = value;
    return 0;
}

int DOUBLE_VAL_ENTRY::GetDate(xtime_t* out) {
    // The fraction is dropped before the test for zero: 0.5 gives no date, and 1.9 gives day 1,
    // 86400 seconds.
    int32_t days = double_to_int32(value);
    *out = days == 0 ? XTIME_NULL : day_to_secs(days);
    return 0;
}

// The 32-bit conversion only decides whether the number counts as zero; the seconds come from the
// 64-bit one. So 0.7 gives no time, 90.5 gives 90, and 3000000000.0 keeps its full value although
// it does not fit an int.
int DOUBLE_VAL_ENTRY::GetTime(xtime_t* out) {
    *out = double_to_int32(value) == 0 ? XTIME_NULL : double_to_xtime(value);
    return 0;
}

int DOUBLE_VAL_ENTRY::GetTimestamp(xtime_t* out) {
    return GetTime(out);
}

int DOUBLE_VAL_ENTRY::AssignTo(ValPtr* result, FieldType type) {
    return assign_number(this, value, FldType_Double, result, type);
}

int DOUBLE_VAL_ENTRY::Compare(VAL_ENTRY* right, int* out) {
    return compare_values(this, right, out);
}

void DOUBLE_VAL_ENTRY::Text(char* buffer, int* length) {
    char text[NUMBER_TEXT_SIZE];
    double_text(value, text);
    dump_append(buffer, length, "%s", text);
}

void DOUBLE_VAL_ENTRY::TraceItem() {
    char text[NUMBER_TEXT_SIZE];
    double_text(value, text);
    gdebug_printf('Y', 3, "%sDOUBLE_VAL_ENTRY(%s)", BuildTracePrefix(), text);
}
