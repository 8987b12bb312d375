// Dates, times and timestamps: seconds with a no-date value and an explicit NULL. A no-date value
// is NULL but counts as 0 against a non-NULL number; an explicit NULL (SetNull) is NULL against
// everything.
#include "common/gdebug.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/values/val_compare.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_numbers.h"
#include "expr/values/val_text.h"

// Keeps one seconds value and two flags for the date, time and timestamp classes. The setters
// write value, null_flag and explicit_null together; Null reads the first two, while IsNullAgainst
// looks at explicit_null before anything else. AssignTo deals with an explicit NULL itself and
// otherwise calls the subclass's StoreAs, which wraps the raw seconds in its own value type. Dates
// also replace the number conversions with day counts.
void XTIME_VAL_ENTRY::Set(xtime_t secs) {
    value = secs;
    null_flag = 0;
    explicit_null = 0;
}

bool XTIME_VAL_ENTRY::Null() {
    return value == XTIME_NULL || null_flag != 0;
}

// Against a non-NULL Int such as 5, a no-date value answers false and so can take part as the 0
// that GetInt returns. Against a NULL number, another type or no partner, Null decides.
bool XTIME_VAL_ENTRY::IsNullAgainst(VAL_ENTRY* partner) {
    if (explicit_null)
        return true;
    if (partner != nullptr) {
        partner = resolve_param(partner);
        FieldType t = partner->ValType();
        if ((t == FldType_Int || t == FldType_Double) && !partner->Null())
            return false;
    }
    return Null();
}

// The value is overwritten too, so GetInt and GetDouble give 0 afterwards and not the old seconds.
void XTIME_VAL_ENTRY::SetNull() {
    null_flag = 1;
    value = XTIME_NULL;
    explicit_null = 1;
}

// Turns an explicit NULL into a plain no-date value, which Null still reports as NULL but which
// reads as 0 in a number. A real value keeps its seconds.
void XTIME_VAL_ENTRY::ClearToZero() {
    if (null_flag != 0 || value == XTIME_NULL) {
        value = XTIME_NULL;
        null_flag = 0;
    }
    explicit_null = 0;
}

bool XTIME_VAL_ENTRY::IsFalse() {
    return Null();
}

// Times and timestamps meet numbers in seconds, dates (below) in days.
int XTIME_VAL_ENTRY::GetInt(int32_t* out) {
    *out = value == XTIME_NULL ? 0 : low32(value);
    return 0;
}

int XTIME_VAL_ENTRY::GetDouble(double* out) {
    *out = value == XTIME_NULL ? 0.0 : static_cast<double>(value);
    return 0;
}

int XTIME_VAL_ENTRY::GetDate(xtime_t* out) {
    *out = value;
    return 0;
}

int XTIME_VAL_ENTRY::GetTime(xtime_t* out) {
    *out = value;
    return 0;
}

int XTIME_VAL_ENTRY::GetTimestamp(xtime_t* out) {
    *out = value;
    return 0;
}

// A no-date value that is not an explicit NULL goes through StoreAs and keeps XTIME_NULL as its
// seconds. FldType_Invalid stands for the value's own type in the NULL branch; StoreAs receives it
// unchanged.
int XTIME_VAL_ENTRY::AssignTo(ValPtr* result, FieldType type) {
    if (explicit_null)
        SetResult(result, type == FldType_Invalid ? ValType() : type);
    else
        StoreAs(result, type);
    return 0;
}

int XTIME_VAL_ENTRY::Compare(VAL_ENTRY* right, int* out) {
    return compare_values(this, right, out);
}

void XTIME_VAL_ENTRY::Text(char* buffer, int* length) {
    char text[XTIME_TEXT_SIZE];
    xtime_dump_text(ValType(), value, text);
    dump_append(buffer, length, "%s", text);
}

void XTIME_VAL_ENTRY::TraceItem() {
    // Stays in place for both kinds of NULL, whereas Text formats the value without asking Null.
    char text[XTIME_TEXT_SIZE] = "NULL";
    if (!Null())
        xtime_dump_text(ValType(), value, text);
    gdebug_printf('Y', 3, "%s%s(%s)", BuildTracePrefix(), ClassName(), text);
}

int DATE_VAL_ENTRY::DeriveInfo(FieldInfo* info) {
    set_date_info(info);
    return 0;
}

int DATE_VAL_ENTRY::GetInt(int32_t* out) {
    *out = value == XTIME_NULL ? 0 : day_number(value);
    return 0;
}

int DATE_VAL_ENTRY::GetDouble(double* out) {
    *out = value == XTIME_NULL ? 0.0 : day_number(value);
    return 0;
}

void DATE_VAL_ENTRY::StoreAs(ValPtr* result, FieldType type) {
    SetResult(result, type, DateVal{value});
}

const char* DATE_VAL_ENTRY::ClassName() const {
    return "DATE_VAL_ENTRY";
}

int TIME_VAL_ENTRY::DeriveInfo(FieldInfo* info) {
    set_time_info(info);
    return 0;
}

void TIME_VAL_ENTRY::StoreAs(ValPtr* result, FieldType type) {
    SetResult(result, type, TimeVal{value});
}

const char* TIME_VAL_ENTRY::ClassName() const {
    return "TIME_VAL_ENTRY";
}

int TIMESTAMP_VAL_ENTRY::DeriveInfo(FieldInfo* info) {
    set_timestamp_info(info);
    return 0;
}

void TIMESTAMP_VAL_ENTRY::StoreAs(ValPtr* result, FieldType type) {
    SetResult(result, type, TimestampVal{value});
}

const char* TIMESTAMP_VAL_ENTRY::ClassName() const {
    return "TIMESTAMP_VAL_ENTRY";
}
