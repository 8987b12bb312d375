// value_conv_literal: the date, time and timestamp literal texts.
#include <cstdio>

#include "calendar/calendar.h"
#include "common/calendar_day.h"
#include "engine/mgmt/value_conv.h"
#include "engine/util/qstatus.h"

namespace {

// Two-digit years: 0-69 are 20YY, 70-99 19YY; other years, and a year written with more than two
// characters, are taken as given: 0024 is the year 24, which the calendar refuses, not 2024.
int full_year(int y, int written_width) {
    if (written_width > 2)
        return y;
    if (y >= 0 && y < 70)
        return y + 2000;
    if (y >= 70 && y <= 99)
        return y + 1900;
    return y;
}

} // namespace

bool conv_valid_day(int year, int month, int day) {
    // A year below 1900 is read as the engine's leap-year rule reads it.
    return calendar_day_exists(year < 1900 ? year + 1900 : year, month, day);
}

bool conv_valid_time(int h, int m, int s) {
    return static_cast<unsigned>(h) <= 24 && static_cast<unsigned>(m) <= 59 && static_cast<unsigned>(s) <= 59;
}

int conv_date(const char* text, xtime_t* out) {
    *out = XTIME_NULL;
    int y, m, d, year_at = 0, year_end = 0;
    if (std::sscanf(text, " %n%d%n-%d-%d", &year_at, &y, &year_end, &m, &d) != 3)
        return QERR(Q_INVVAL);
    y = full_year(y, year_end - year_at);
    if (!conv_valid_day(y, m, d))
        return QERR(Q_INVVAL);
    if (!make_time(out, y, m, d, 0, 0, 0))
        return QERR(Q_INVVAL);
    return 0;
}

int conv_time(const char* text, xtime_t* out) {
    *out = XTIME_NULL;
    int h, m, s = 0;
    if (std::sscanf(text, "%d:%d:%d", &h, &m, &s) < 2)
        return QERR(Q_INVVAL);
    if (!conv_valid_time(h, m, s))
        return QERR(Q_INVVAL);
    *out = static_cast<xtime_t>(h) * 3600 + m * 60 + s;
    return 0;
}

int conv_timestamp(const char* text, xtime_t* out) {
    *out = XTIME_NULL;
    int y, mo, d, h, mi, s, year_at = 0, year_end = 0;
    if (std::sscanf(text, " %n%d%n-%d-%d %d:%d:%d", &year_at, &y, &year_end, &mo, &d, &h, &mi, &s) != 6)
        return QERR(Q_INVVAL);
    y = full_year(y, year_end - year_at);
    if (!conv_valid_day(y, mo, d))
        return QERR(Q_INVVAL);
    if (!conv_valid_time(h, mi, s))
        return QERR(Q_INVVAL);
    if (!make_time(out, y, mo, d, h, mi, s))
        return QERR(Q_INVVAL);
    return 0;
}
