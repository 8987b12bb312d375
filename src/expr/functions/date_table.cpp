// The table of the one-argument date functions and their computations over a broken-down time.
#include <cstddef>

#include "calendar/calendar_week.h"
#include "calendar/date_format.h"
#include "engine/util/panic.h"
#include "expr/functions/date_funcs.h"

namespace {

// Holds what sets the one-argument date functions apart: a row of properties and a small
// computation for each. EXPR_DATE_FUNC1 looks its row up once, when the node is built, and then
// calls the computation for each value with its own copy of the broken-down time. The numeric
// computations derive an Int from that time; the BEG ones move its fields to the start of a period
// and finish in midnight. Each passes on the return code of SetValue.
int set_int(EXPR& node, int v) {
    return node.SetValue(v);
}

int dayofmonth(EXPR& node, struct tm* tm) {
    return set_int(node, tm->tm_mday);
}
int dayofweek(EXPR& node, struct tm* tm) {
    // tm_wday counts from Sunday as 0, so Sunday is 1 and Saturday 7.
    return set_int(node, tm->tm_wday + 1);
}
int dayofyear(EXPR& node, struct tm* tm) {
    // tm_yday starts at 0, so 1 January is day 1.
    return set_int(node, tm->tm_yday + 1);
}
int hour(EXPR& node, struct tm* tm) {
    return set_int(node, tm->tm_hour);
}
int minute(EXPR& node, struct tm* tm) {
    return set_int(node, tm->tm_min);
}
int second(EXPR& node, struct tm* tm) {
    return set_int(node, tm->tm_sec);
}
int month(EXPR& node, struct tm* tm) {
    return set_int(node, tm->tm_mon + 1);
}
int quarter(EXPR& node, struct tm* tm) {
    // Months count from 0: May is 4, and 4 / 3 + 1 gives quarter 2.
    return set_int(node, tm->tm_mon / 3 + 1);
}
int year(EXPR& node, struct tm* tm) {
    // tm_year counts from 1900, so 124 is 2024.
    return set_int(node, tm->tm_year + 1900);
}
int week(EXPR& node, struct tm* tm) {
    return set_int(node, iso_week(tm));
}

// The full name of the day or month; NULL when the formatter cannot write it.
int name(EXPR& node, struct tm* tm, const char* format) {
    char text[80];
    if (format_date(text, sizeof text, format, tm) < 0)
        return node.SetValue(NullVal{FldType_String});
    return node.SetValue(text);
}
int dayname(EXPR& node, struct tm* tm) {
    return name(node, tm, "%A");
}
int monthname(EXPR& node, struct tm* tm) {
    return name(node, tm, "%B");
}

// Midnight of the day tm then holds; a day below 1 runs back into the previous month.
int midnight(EXPR& node, struct tm* tm) {
    // A date argument may still carry a time of day; left in place, 10:30 would become part of the
    // Date value.
    tm->tm_sec = 0;
    tm->tm_min = 0;
    tm->tm_hour = 0;
    tm->tm_isdst = 0;
    return node.SetValue(DateVal{tm_to_time(tm)});
}
int monthbeg(EXPR& node, struct tm* tm) {
    tm->tm_mday = 1;
    return midnight(node, tm);
}
int quarterbeg(EXPR& node, struct tm* tm) {
    tm->tm_mday = 1;
    // Integer division rounds down to the first month of the quarter: August (7) gives 6, which is
    // July.
    tm->tm_mon = tm->tm_mon / 3 * 3;
    return midnight(node, tm);
}
int weekbeg(EXPR& node, struct tm* tm) {
    // Weeks begin on Monday. Wednesday (3) goes back 2 days and Sunday (0) goes back 6. For a
    // Wednesday on the 1st the day becomes -1, which midnight resolves into the previous month.
    tm->tm_mday -= tm->tm_wday == 0 ? 6 : tm->tm_wday - 1;
    return midnight(node, tm);
}
int yearbeg(EXPR& node, struct tm* tm) {
    tm->tm_mday = 1;
    tm->tm_mon = 0;
    return midnight(node, tm);
}

// Rows are found by code, so their order is free, but a new function needs a row here or building
// its node panics. The result type must match what the computation sets, since DeriveInfo declares
// it and Apply uses it for NULL. Only HOUR, MINUTE and SECOND read their argument as a time.
const DateFuncDef kDateFuncs[] = {
    {Expr_SCALAR_DAYNAME, "DAYNAME", "EXPR_SCALAR_DAYNAME", FldType_String, false, dayname},
    {Expr_SCALAR_DAYOFMONTH, "DAYOFMONTH", "EXPR_SCALAR_DAYOFMONTH", FldType_Int, false, dayofmonth},
    {Expr_SCALAR_DAYOFWEEK, "DAYOFWEEK", "EXPR_SCALAR_DAYOFWEEK", FldType_Int, false, dayofweek},
    {Expr_SCALAR_DAYOFYEAR, "DAYOFYEAR", "EXPR_SCALAR_DAYOFYEAR", FldType_Int, false, dayofyear},
    {Expr_SCALAR_HOUR, "HOUR", "EXPR_SCALAR_HOUR", FldType_Int, true, hour},
    {Expr_SCALAR_MINUTE, "MINUTE", "EXPR_SCALAR_MINUTE", FldType_Int, true, minute},
    {Expr_SCALAR_MONTH, "MONTH", "EXPR_SCALAR_MONTH", FldType_Int, false, month},
    {Expr_SCALAR_MONTHBEG, "MONTHBEG", "EXPR_SCALAR_MONTHBEG", FldType_Date, false, monthbeg},
    {Expr_SCALAR_MONTHNAME, "MONTHNAME", "EXPR_SCALAR_MONTHNAME", FldType_String, false, monthname},
    {Expr_SCALAR_QUARTER, "QUARTER", "EXPR_SCALAR_QUARTER", FldType_Int, false, quarter},
    {Expr_SCALAR_QUARTERBEG, "QUARTERBEG", "EXPR_SCALAR_QUARTERBEG", FldType_Date, false, quarterbeg},
    {Expr_SCALAR_SECOND, "SECOND", "EXPR_SCALAR_SECOND", FldType_Int, true, second},
    {Expr_SCALAR_WEEK, "WEEK", "EXPR_SCALAR_WEEK", FldType_Int, false, week},
    {Expr_SCALAR_WEEKBEG, "WEEKBEG", "EXPR_SCALAR_WEEKBEG", FldType_Date, false, weekbeg},
    {Expr_SCALAR_YEAR, "YEAR", "EXPR_SCALAR_YEAR", FldType_Int, false, year},
    {Expr_SCALAR_YEARBEG, "YEARBEG", "EXPR_SCALAR_YEARBEG", FldType_Date, false, yearbeg},
};

// The position gives the code, first entry 1, and must stay in step with kSpans and the month,
// quarter and year codes in date_slots.cpp.
const char* const kIntervals[] = {
    "SQL_TSI_SECOND", "SQL_TSI_MINUTE", "SQL_TSI_HOUR",    "SQL_TSI_DAY",
    "SQL_TSI_WEEK",   "SQL_TSI_MONTH",  "SQL_TSI_QUARTER", "SQL_TSI_YEAR",
};

} // namespace

const DateFuncDef& date_func_def(uint16_t code) {
    for (const DateFuncDef& d : kDateFuncs)
        if (d.code == code)
            return d;
    PANIC("invalid date function");
}

CodeKeywords interval_keywords() {
    // The count follows the array, but known_interval has its own upper bound, so a new keyword
    // needs a change there too.
    return CodeKeywords{kIntervals, static_cast<int32_t>(sizeof kIntervals / sizeof kIntervals[0])};
}
