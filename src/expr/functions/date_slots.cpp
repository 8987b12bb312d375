// DATE, TIME, TIMESTAMPADD and TIMESTAMPDIFF.
#include <cstdint>
#include <cstring>

#include "calendar/calendar.h"
#include "expr/expr_status.h"
#include "expr/functions/date_funcs.h"
#include "expr/values/val_entry.h"

namespace {

// Seconds of the interval codes 1-5 (second, minute, hour, day, week).
constexpr int64_t kSpans[] = {1, 60, 3600, 86400, 604800};
// Intervals up to this code have a fixed length in seconds, found at kSpans[code - 1]; the later
// ones depend on the calendar and are counted in months or years.
constexpr int32_t kLastSpan = 5;
// These numbers must agree with the keyword order in interval_keywords, and kYear is also the
// upper bound in known_interval.
constexpr int32_t kMonth = 6, kQuarter = 7, kYear = 8;

bool known_interval(int32_t code) {
    return code >= 1 && code <= kYear;
}

// The floor of a / 12 and the remainder 0-11.
void fold_months(int64_t months, int64_t* years, int64_t* month) {
    *years = months >= 0 ? months / 12 : -((-months + 11) / 12);
    *month = months - *years * 12;
}

} // namespace

// The 2 counts the slots beside the operand: the operand is the first SQL argument, ParamValue(0)
// the second and ParamValue(1) the third.
EXPR_DATE_FUNC3::EXPR_DATE_FUNC3(uint16_t code, FieldType result, const char* keyword, const char* class_name,
                                 bool interval_first)
    : EXPR_UNARY_NUM_MULTPARAM(code, 2), result_type_(result), keyword_(keyword), class_name_(class_name),
      interval_first_(interval_first) {}

int EXPR_DATE_FUNC3::DeriveInfo(FieldInfo* info) {
    return DeriveNumInfo(info, result_type_);
}

EXPR* EXPR_DATE_FUNC3::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, class_name_);
}

void EXPR_DATE_FUNC3::Dump(char* buffer, int* length) {
    // Position 0 marks the first argument as an interval code to be written as its keyword; -1
    // means that no argument is one, as in DATE and TIME.
    dump_call_with_code(*this, buffer, length, keyword_, interval_first_ ? 0 : -1, interval_keywords());
}

bool EXPR_DATE_FUNC3::Settled(VAL_ENTRY* val, int* rc) {
    *rc = CheckArgs(val, result_type_);
    // After an error the arguments are not looked at. Callers return *rc as it is, so a NULL
    // argument ends Apply with 0.
    return *rc != 0 || val->Null() || AnyParamNull();
}

// Stops at the first argument that cannot be read, so the later outputs may be left unset; callers
// use them only after a 0.
int EXPR_DATE_FUNC3::Ints(VAL_ENTRY* val, int32_t* a, int32_t* b, int32_t* c) {
    if (int rc = val->GetInt(a))
        return rc;
    if (int rc = ParamValue(0)->GetInt(b))
        return rc;
    return ParamValue(1)->GetInt(c);
}

int EXPR_SCALAR_DATE::Apply(VAL_ENTRY* val) {
    int rc = 0;
    if (Settled(val, &rc))
        return rc;
    int32_t year = 0, month = 0, day = 0;
    if (int r = Ints(val, &year, &month, &day))
        return r;
    // Must come before the day check, since month - 1 indexes kDays.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return SetValue(NullVal{FldType_Date});
    // Must come before the leap year test: DATE(100, 2, 29) means the year 2000, which has that
    // day, while the year 100 has not.
    if (year < 1900)
        year += 1900;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int last = month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
    xtime_t secs = XTIME_NULL;
    // 31 April or 29 February 2023 stops at the first test, without reaching make_time.
    if (day > last || !make_time(&secs, year, month, day, 0, 0, 0))
        return SetValue(NullVal{FldType_Date});
    return SetValue(DateVal{secs});
}

int EXPR_SCALAR_TIME::Apply(VAL_ENTRY* val) {
    int rc = 0;
    if (Settled(val, &rc))
        return rc;
    int32_t h = 0, m = 0, s = 0;
    if (int r = Ints(val, &h, &m, &s))
        return r;
    // 24:00:00 and a second of 60 give NULL too; nothing is carried over into the next unit.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return SetValue(NullVal{FldType_Time});
    return SetValue(TimeVal{static_cast<xtime_t>(h) * 3600 + m * 60 + s});
}

int EXPR_SCALAR_TIMESTAMPADD::Apply(VAL_ENTRY* val) {
    int rc = 0;
    if (Settled(val, &rc))
        return rc;
    int32_t code = 0, n = 0;
    xtime_t t = XTIME_NULL;
    // Ints does not fit here, because the third argument is a timestamp and not an Int.
    if (int r = val->GetInt(&code))
        return r;
    if (int r = ParamValue(0)->GetInt(&n))
        return r;
    if (int r = ParamValue(1)->GetTimestamp(&t))
        return r;
    // Tested before the code, so a missing time gives NULL even together with an unknown interval.
    if (t == XTIME_NULL)
        return SetValue(NullVal{FldType_Timestamp});
    if (!known_interval(code))
        return EXPR_FAIL(Q_INVEXPR, "TIMESTAMPADD interval not supported");
    if (code <= kLastSpan) {
        xtime_t sum = 0;
        // n is widened before the multiplication, and even the largest n in weeks stays near
        // 1.3e15, so only the addition can overflow.
        if (__builtin_add_overflow(t, static_cast<int64_t>(n) * kSpans[code - 1], &sum))
            return SetValue(NullVal{FldType_Timestamp});
        return SetValue(TimestampVal{sum});
    }
    const struct tm* broken = time_to_tm(&t);
    if (broken == nullptr)
        return SetValue(NullVal{FldType_Timestamp});
    struct tm tm = *broken;
    // Computed in 64 bits, because an n near the Int limit times 12 would overflow an int.
    int64_t add_months = code == kYear ? static_cast<int64_t>(n) * 12 : code == kQuarter ? 3LL * n : n;
    int64_t years = 0, month = 0;
    // November 2023 (month 10) plus 3 months is 13, which folds to one year and month 1, February
    // 2024. January minus 1 month is -1, which folds to -1 year and month 11, December of the year
    // before.
    fold_months(tm.tm_mon + add_months, &years, &month);
    int64_t year = tm.tm_year + years;
    // tm_year counts from 1900, so this admits 1900 to 3000; it also makes the cast to int below
    // exact.
    if (year < 0 || year > 1100)
        return SetValue(NullVal{FldType_Timestamp});
    tm.tm_year = static_cast<int>(year);
    tm.tm_mon = static_cast<int>(month);
    tm.tm_isdst = 0;
    return SetValue(TimestampVal{tm_to_time(&tm)});
}

int EXPR_SCALAR_TIMESTAMPDIFF::Apply(VAL_ENTRY* val) {
    int rc = 0;
    if (Settled(val, &rc))
        return rc;
    int32_t code = 0;
    xtime_t t1 = XTIME_NULL, t2 = XTIME_NULL;
    if (int r = val->GetInt(&code))
        return r;
    if (int r = ParamValue(0)->GetTimestamp(&t1))
        return r;
    if (int r = ParamValue(1)->GetTimestamp(&t2))
        return r;
    if (t1 == XTIME_NULL || t2 == XTIME_NULL)
        return SetValue(NullVal{FldType_Int});
    if (!known_interval(code))
        return EXPR_FAIL(Q_INVEXPR, "TIMESTAMPDIFF interval not supported");
    int64_t count = 0;
    if (code <= kLastSpan) {
        int64_t d = 0;
        if (__builtin_sub_overflow(t2, t1, &d))
            return EXPR_FAIL(Q_INVEXPR, "TIMESTAMPDIFF result out of range");
        // Division drops the fraction on both sides of zero: 90 seconds are 1 minute, -90 seconds
        // are -1.
        count = d / kSpans[code - 1];
    } else {
        const struct tm* tm1 = time_to_tm(&t1);
        if (tm1 == nullptr)
            return SetValue(NullVal{FldType_Int});
        // Month and year of t1 are saved before the second time_to_tm call, which reuses the
        // static result that tm1 points to.
        int64_t months1 = tm1->tm_year * 12LL + tm1->tm_mon;
        int64_t year1 = tm1->tm_year;
        const struct tm* tm2 = time_to_tm(&t2);
        if (tm2 == nullptr)
            return SetValue(NullVal{FldType_Int});
        int64_t months = tm2->tm_year * 12LL + tm2->tm_mon - months1;
        // Day and time of day play no part here. From December 2023 to January 2024 the count is 1
        // month, 0 quarters (1 / 3) or 1 year.
        count = code == kMonth ? months : code == kQuarter ? months / 3 : tm2->tm_year - year1;
    }
    // A difference in seconds passes the Int range after about 68 years, so this must come before
    // the cast.
    if (count < INT32_MIN || count > INT32_MAX)
        return EXPR_FAIL(Q_INVEXPR, "TIMESTAMPDIFF result out of range");
    return SetValue(static_cast<int>(count));
}
