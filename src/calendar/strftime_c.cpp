// strftime_in: strftime_l with the locale object given (the "C" one kept for the life of the
// process), or plain strftime for the process's own locale.
#include "calendar/strftime_c.h"

#include <algorithm>

#include "calendar/c_number.h"
#include "calendar/calendar.h"
#include "engine/util/panic.h"

size_t strftime_in(locale_t locale, char* out, size_t size, const char* format, const struct tm* tm) {
    // strftime_l needs a valid locale object, so null has to branch off to plain strftime, which
    // follows setlocale.
    if (locale == nullptr)
        return std::strftime(out, size, format, tm);
    return strftime_l(out, size, format, tm, locale);
}

size_t strftime_c(char* out, size_t size, const char* format, const struct tm* tm) {
    return strftime_in(c_locale(), out, size, format, tm);
}

int widest_strftime_in(locale_t locale, const char* format, const xtime_t* seconds, int count) {
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        // Each broken-down time is used up before the next one is asked for, so only one result
        // has to stay valid at a time.
        const struct tm* tm = time_to_tm(&seconds[i]);
        if (tm == nullptr)
            PANIC("widest_strftime_in: date out of range");
        char text[80];
        // A text that does not fit with its terminator counts as 0, so the answer is at most 79.
        widest = std::max(widest, static_cast<int>(strftime_in(locale, text, sizeof text, format, tm)));
    }
    return widest;
}

int widest_over_week_1999(locale_t locale, const char* format) {
    xtime_t days[7];
    // Seven days in a row meet each weekday once, whichever day comes first.
    for (int i = 0; i < 7; ++i)
        make_time(&days[i], 1999, 1, 1 + i, 0, 0, 0);
    return widest_strftime_in(locale, format, days, 7);
}

int widest_over_months_1999(locale_t locale, const char* format) {
    xtime_t months[12];
    for (int i = 0; i < 12; ++i)
        make_time(&months[i], 1999, 1 + i, 1, 0, 0, 0);
    return widest_strftime_in(locale, format, months, 12);
}
