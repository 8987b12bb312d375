// format_date: the modes, the choice of the year %Y and %y print, and the output loop.
#include "calendar/date_format.h"

#include <climits>
#include <cstring>

#include "calendar/c_number.h"
#include "calendar/calendar_week.h"
#include "calendar/date_format_directive.h"
#include "calendar/date_format_lex.h"
#include "engine/util/panic.h"

namespace {

// What a format holds that decides the year of %Y and %y.
struct FormatWeekUse {
    bool week = false;      // %U or %W
    bool day_month = false; // %d %e %j %m %b %B, or %c %x which contain them
};

FormatWeekUse scan_week_use(const char* format) {
    FormatWeekUse use;
    // Most formats name no week: skip the scan when no letter could be one.
    if (std::strpbrk(format, "UW") == nullptr)
        return use;
    const char* p = format;
    for (;;) {
        FormatToken token = next_format_token(&p);
        if (token.kind == FormatTokenKind::End || (token.kind == FormatTokenKind::Char && token.ch == '\0'))
            return use;
        if (token.kind != FormatTokenKind::Directive || token.directive.letter == '\0')
            continue;
        char letter = token.directive.letter;
        if (letter == 'U' || letter == 'W')
            use.week = true;
        else if (std::strchr("dejmbBcx", letter) != nullptr)
            use.day_month = true;
    }
}

// The ISO week and the year %Y and %y print; false when the week cannot be numbered.
bool week_of(const struct tm* tm, FormatWeekUse use, DateFormatWeek* week) {
    week->year = static_cast<long long>(tm->tm_year) + 1900;
    if (!use.week)
        return true;
    // Fields outside what time_to_tm gives would number no week (and the year must step by one).
    if (tm->tm_wday < 0 || tm->tm_wday > 6 || tm->tm_yday < 0 || tm->tm_yday > 365 ||
        tm->tm_year == INT_MIN || tm->tm_year == INT_MAX)
        return false;
    int week_year = tm->tm_year;
    week->week = iso_week(tm, &week_year);
    if (week->week < 1 || week->week > 53)
        return false;
    if (!use.day_month)
        week->year = static_cast<long long>(week_year) + 1900;
    return true;
}

} // namespace

int format_date(char* out, size_t size, const char* format, const struct tm* tm) {
    DateFormatNames names;
    names.locale = c_locale();
    // Measured only without a date: the measuring overwrites time_to_tm's object, which tm may be.
    if (tm == nullptr)
        names.widths = &c_date_name_widths();
    return format_date_in(names, DateFormatBound::Fail, out, size, format, tm);
}

int format_date_in(const DateFormatNames& names, DateFormatBound bound, char* out, size_t size,
                   const char* format, const struct tm* tm) {
    if (out != nullptr && tm == nullptr)
        PANIC("string == NULL");
    if (out == nullptr && size != 0)
        PANIC("maxlen == 0");
    if (tm == nullptr && names.widths == nullptr)
        PANIC("format_date_in: no name widths to measure with");
    char measure[kDateFormatWorkArea + 1];
    if (out == nullptr) {
        out = measure;
        size = sizeof measure;
    }
    if (size == 0)
        return -1;

    size_t len = 0;
    size_t room = size - 1;
    // Cutting: the text stops at the bound, where a buffer (or the measuring area) has room for it.
    const bool cuts = bound == DateFormatBound::Cut && room >= static_cast<size_t>(kDateFormatWorkArea);
    if (cuts)
        room = static_cast<size_t>(kDateFormatWorkArea);
    bool ok = true;
    DateFormatWeek week;
    if (tm != nullptr)
        ok = week_of(tm, scan_week_use(format), &week);
    const char* p = format;
    while (ok) {
        FormatToken token = next_format_token(&p);
        if (token.kind == FormatTokenKind::End)
            break;
        if (token.kind == FormatTokenKind::Char) {
            if (token.ch == '\0') // an escaped zero byte ends the text
                break;
            if (room == 0) {
                ok = cuts;
                continue;
            }
            out[len++] = token.ch;
            --room;
            continue;
        }
        char area[kDateFormatWorkArea + 1];
        int n = date_directive_text(token.directive, tm, week, names, bound, area);
        if (n < 0 || (static_cast<size_t>(n) > room && !cuts)) {
            ok = false;
            break;
        }
        const size_t kept = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
        std::memcpy(out + len, area, kept);
        len += kept;
        room -= kept;
    }
    out[len] = '\0';
    return ok ? static_cast<int>(len) : -1;
}
