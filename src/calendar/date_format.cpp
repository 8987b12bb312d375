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

// Which %Y or %y directive prints the week-based year, by the pre-scan of the format: the first
// %Y/%y directly after the first %U/%W (further %U/%W aside); else, when another directive comes
// first, the %Y/%y directly before the week; else, at the format's end, the last %Y/%y before it.
struct WeekYearChoice {
    bool week = false; // the format holds %U or %W
    int selected = 0;  // the count of the %Y/%y directive that prints the week-based year; 0: none
};

bool is_year_letter(char letter) {
    return letter == 'Y' || letter == 'y';
}

bool is_week_letter(char letter) {
    return letter == 'U' || letter == 'W';
}

WeekYearChoice scan_week_year(const char* format) {
    WeekYearChoice choice;
    // Most formats name no week: skip the scan when no letter could be one.
    if (std::strpbrk(format, "UW") == nullptr)
        return choice;
    int years = 0;            // %Y/%y directives seen so far
    bool year_before = false; // the directive before the first week directive is %Y/%y
    const char* p = format;
    for (;;) {
        FormatToken token = next_format_token(&p);
        if (token.kind == FormatTokenKind::End || (token.kind == FormatTokenKind::Char && token.ch == '\0'))
            break;
        if (token.kind != FormatTokenKind::Directive || token.directive.letter == '\0')
            continue;
        const char letter = token.directive.letter;
        if (is_week_letter(letter)) {
            choice.week = true;
            continue;
        }
        if (!choice.week) {
            if (is_year_letter(letter))
                ++years;
            year_before = is_year_letter(letter);
            continue;
        }
        // The first directive after the week decides.
        choice.selected = is_year_letter(letter) ? years + 1 : year_before ? years : 0;
        return choice;
    }
    if (choice.week)
        choice.selected = years;
    return choice;
}

// The ISO week and the week-based year; false when the week cannot be numbered.
bool week_of(const struct tm* tm, long long* week_year, DateFormatWeek* week) {
    // Fields outside what time_to_tm gives would number no week (and the year must step by one).
    if (tm->tm_wday < 0 || tm->tm_wday > 6 || tm->tm_yday < 0 || tm->tm_yday > 365 ||
        tm->tm_year == INT_MIN || tm->tm_year == INT_MAX)
        return false;
    int year = tm->tm_year;
    week->week = iso_week(tm, &year);
    if (week->week < 1 || week->week > 53)
        return false;
    *week_year = static_cast<long long>(year) + 1900;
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
    WeekYearChoice choice;
    long long calendar_year = 0;
    long long week_year = 0;
    if (tm != nullptr) {
        calendar_year = static_cast<long long>(tm->tm_year) + 1900;
        week.year = calendar_year;
        choice = scan_week_year(format);
        if (choice.week)
            ok = week_of(tm, &week_year, &week);
    }
    int years = 0; // %Y/%y directives written so far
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
        if (tm != nullptr && is_year_letter(token.directive.letter))
            week.year = ++years == choice.selected ? week_year : calendar_year;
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
