// The clock of the current date and time functions.
#include "expr/functions/date_clock.h"

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_unary.h"
#include "expr/values/val_entry.h"

namespace {

// Supplies the current local time to the clock nodes. The first Eval after Reset reads it through
// sql_clock_local_now and keeps it in now_; later calls cut their date, time or timestamp from
// that same value until Reset clears has_time_. The installed clock is shared by all nodes, so
// replacing it affects each later read but not a time already kept.
SqlClock g_clock = nullptr;

constexpr xtime_t kDay = 86400;

// The seconds since midnight of secs, 0 .. 86399 also before 1970.
xtime_t time_of_day(xtime_t secs) {
    // The remainder keeps the sign of secs, so -1 gives -1, then 86399 after the shift by one day.
    return (secs % kDay + kDay) % kDay;
}

} // namespace

SqlClock sql_clock_set(SqlClock clock) {
    SqlClock before = g_clock;
    g_clock = clock;
    return before;
}

xtime_t sql_clock_local_now() {
    time_t now = g_clock != nullptr ? g_clock() : time(nullptr);
    tzset(); // follow TZ as it is now, not as it was at the first call
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr)
        return XTIME_NULL;
    local.tm_isdst = 0;
    return tm_to_time(&local);
}

EXPR_CLOCK::EXPR_CLOCK(uint16_t code, FieldType type, const char* keyword, const char* class_name)
    : EXPR(code), type_(type), keyword_(keyword), class_name_(class_name) {}

void EXPR_CLOCK::Reset(ParamSource*) {
    has_time_ = false;
}

int EXPR_CLOCK::Eval() {
    if (!has_time_) {
        now_ = sql_clock_local_now();
        // Set even when the read gave XTIME_NULL, so a failed read is not retried and each row of
        // the execution gets NULL.
        has_time_ = true;
    }
    if (now_ == XTIME_NULL)
        return SetValue(NullVal{type_});
    // With now_ at 90000 the time of day is 3600, so the date is 86400 and the time 3600.
    if (type_ == FldType_Date)
        return SetValue(DateVal{now_ - time_of_day(now_)});
    if (type_ == FldType_Time)
        return SetValue(TimeVal{time_of_day(now_)});
    return SetValue(TimestampVal{now_});
}

VAL_ENTRY* EXPR_CLOCK::Result() {
    if (result == nullptr)
        PANIC("result");
    return result.get();
}

int EXPR_CLOCK::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    set_standard_info(info, type_);
    return 0;
}

EXPR* EXPR_CLOCK::BuildExprItem(ExprStack&) {
    gdebug_printf('Y', 3, "%s%s", BuildTracePrefix(), class_name_);
    return this;
}

void EXPR_CLOCK::Dump(char* buffer, int* length) {
    dump_append(buffer, length, "%s()", keyword_);
}
