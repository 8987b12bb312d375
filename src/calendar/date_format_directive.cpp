// Conversions and justification of format_date directives. Numbers are written here (no
// snprintf) because the standard date texts are formatted for every date value.
#include "calendar/date_format_directive.h"

#include <cstring>

#include "calendar/strftime_c.h"

namespace {

bool in_range(int value, int low, int high) {
    return value >= low && value <= high;
}

// value (0 <= value < 10^digits) in exactly digits characters, leading places as pad.
int put_fixed(char* area, int cap, int value, int digits, char pad) {
    // This check runs before the first write, so a work area that a fill has narrowed is never
    // overrun; every writer here does the same.
    if (digits > cap)
        return -1;
    // Digits come off the low end, so they are placed from right to left: value 7 in 2 digits
    // gives "07".
    for (int i = digits - 1; i >= 0; --i) {
        area[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    // The loop stops before the last place, so a value of 0 still shows one digit: in 2 places
    // padded with blanks it reads " 0".
    for (int i = 0; i < digits - 1 && area[i] == '0'; ++i)
        area[i] = pad;
    return digits;
}

int put_decimal(char* area, int cap, long long value) {
    char digits[24];
    int n = 0;
    // Negating in unsigned arithmetic keeps the lowest long long from overflowing, since its
    // positive counterpart does not fit the signed type.
    unsigned long long v = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    // The body runs once even for 0, which gives "0". The digits are gathered lowest first, the
    // sign last, and the copy below turns them round.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        digits[n++] = '-';
    if (n > cap)
        return -1;
    for (int i = 0; i < n; ++i)
        area[i] = digits[n - 1 - i];
    return n;
}

int put_placeholder(char* area, int cap, int count) {
    // A negative count is what DateNameWidths::of answers for an unknown letter; without this test
    // it would become a huge memset size.
    if (count < 0 || count > cap)
        return -1;
    std::memset(area, '?', static_cast<size_t>(count));
    return count;
}

int put_strftime(locale_t locale, char* area, int cap, const char* format, const struct tm* tm) {
    // strftime counts the terminator in its size, hence cap + 1, which at the full 1023 is the
    // whole 1024-byte area. Its 0 stands for "did not fit" and for an empty text alike, so a name
    // that is empty in the locale also fails the directive.
    size_t n = strftime_in(locale, area, static_cast<size_t>(cap) + 1, format, tm);
    return n == 0 ? -1 : static_cast<int>(n);
}

// A conversion the locale words (names, AM/PM, its date and time forms): with no date, as many
// placeholders as the locale's widest text of the letter.
int locale_text(char letter, const struct tm* tm, const DateFormatNames& names, char* area, int cap) {
    if (tm == nullptr)
        return put_placeholder(area, cap, names.widths->of(letter));
    // For a, A, b, B and p the field that picks the name is checked first, as strftime need not
    // cope with a value outside its range.
    bool ok = letter == 'a' || letter == 'A'   ? in_range(tm->tm_wday, 0, 6)
              : letter == 'b' || letter == 'B' ? in_range(tm->tm_mon, 0, 11)
              : letter == 'p'                  ? in_range(tm->tm_hour, 0, 23)
                                               : true;
    if (!ok)
        return -1;
    // Only the bare letter goes to strftime; the flags, width and precision stay behind for
    // justify to apply.
    const char format[3] = {'%', letter, '\0'};
    return put_strftime(names.locale, area, cap, format, tm);
}

// The conversion's text before justification, at most cap characters; -1 on failure.
int conversion_text(const DateDirective& d, const struct tm* tm, const DateFormatWeek& week,
                    const DateFormatNames& names, char* area, int cap) {
    char letter = d.letter;
    switch (letter) {
    case 'a':
    case 'A':
    case 'b':
    case 'B':
    case 'c':
    case 'p':
    case 'x':
    case 'X':
    case 'Z':
        return locale_text(letter, tm, names, area, cap);
    case 'd':
    case 'e':
        if (tm == nullptr)
            return put_placeholder(area, cap, 2);
        if (!in_range(tm->tm_mday, 1, 31))
            return -1;
        // The blank of %e lasts only if a flag, width or precision is given: for day 5, "%e" ends
        // up as "05" through justify, while "% e" stays " 5".
        return put_fixed(area, cap, tm->tm_mday, 2, letter == 'd' ? '0' : ' ');
    case 'H':
    case 'I': {
        if (tm == nullptr)
            return put_placeholder(area, cap, 2);
        if (!in_range(tm->tm_hour, 0, 23))
            return -1;
        int hour = tm->tm_hour;
        // Hour 0 becomes 12, 12 stays, and 13 becomes 1.
        if (letter == 'I')
            hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
        return put_fixed(area, cap, hour, 2, '0');
    }
    case 'j':
        if (tm == nullptr)
            return put_placeholder(area, cap, 3);
        // tm_yday counts from 0, so the accepted 0 to 365 prints as 001 to 366.
        if (!in_range(tm->tm_yday, 0, 365))
            return -1;
        return put_fixed(area, cap, tm->tm_yday + 1, 3, '0');
    case 'm':
        if (tm == nullptr)
            return put_placeholder(area, cap, 2);
        if (!in_range(tm->tm_mon, 0, 11))
            return -1;
        return put_fixed(area, cap, tm->tm_mon + 1, 2, '0');
    case 'M':
        if (tm == nullptr)
            return put_placeholder(area, cap, 2);
        if (!in_range(tm->tm_min, 0, 59))
            return -1;
        return put_fixed(area, cap, tm->tm_min, 2, '0');
    case 'S':
        if (tm == nullptr)
            return put_placeholder(area, cap, 2);
        if (!in_range(tm->tm_sec, 0, 59))
            return -1;
        return put_fixed(area, cap, tm->tm_sec, 2, '0');
    case 'U':
    case 'W':
        if (tm == nullptr)
            return put_placeholder(area, cap, 2);
        // The week is padded with a blank so that justify can choose: week 5 is "05" for "%W", "5"
        // for "%-W" and "   5" for "%4W".
        return put_fixed(area, cap, week.week, 2, ' ');
    case 'w':
        if (tm == nullptr)
            return put_placeholder(area, cap, 1);
        if (!in_range(tm->tm_wday, 0, 6))
            return -1;
        return put_fixed(area, cap, tm->tm_wday, 1, '0');
    case 'y':
        if (tm == nullptr)
            return put_placeholder(area, cap, 2);
        // The remainder of a negative year is negative in C++, so 100 is added and the remainder
        // taken again: -1 gives 99, and 2000 gives 0, printed "00".
        return put_fixed(area, cap, static_cast<int>((week.year % 100 + 100) % 100), 2, '0');
    case 'Y':
        if (tm == nullptr)
            return put_placeholder(area, cap, 4);
        return put_decimal(area, cap, week.year);
    default:
        return -1; // other letters are written as they stand, before any conversion
    }
}

int strip_leading_blanks(char* area, int n) {
    int blanks = 0;
    while (blanks < n && area[blanks] == ' ')
        ++blanks;
    // Source and target overlap, so this has to be memmove. A text of blanks alone comes back with
    // length 0.
    if (blanks > 0)
        std::memmove(area, area + blanks, static_cast<size_t>(n - blanks));
    return n - blanks;
}

void zero_leading_blanks(char* area, int n) {
    for (int i = 0; i < n && area[i] == ' '; ++i)
        area[i] = '0';
}

// Applies the precision, then the width, then the zero fill, and returns the new length. The area
// must have room for the greater of n and the width, which date_directive_text ensures.
int justify(const DateDirective& d, char* area, int n) {
    bool no_flag = !d.left && d.fill == '\0';
    if (no_flag && d.width < 0) {
        if (d.precision < 0) {
            zero_leading_blanks(area, n);
            return n;
        }
        // A precision alone drops the leading blanks and then cuts: "%.3B" turns "January" into
        // "Jan".
        n = strip_leading_blanks(area, n);
        return n < d.precision ? n : d.precision;
    }
    // The cut comes before the padding, so "%8.3B" gives five blanks and "Jan".
    if (d.precision >= 0) {
        n = strip_leading_blanks(area, n);
        if (n > d.precision)
            n = d.precision;
    }
    if (d.left)
        n = strip_leading_blanks(area, n);
    if (d.width > n) {
        int pad = d.width - n;
        if (d.left) {
            std::memset(area + n, ' ', static_cast<size_t>(pad));
        } else {
            // The text moves right before the blanks are written, or they would overwrite its
            // start.
            std::memmove(area + pad, area, static_cast<size_t>(n));
            std::memset(area, ' ', static_cast<size_t>(pad));
        }
        n = d.width;
    }
    // Zeros replace the width's blanks and the conversion's own in one pass, so this must follow
    // the padding: "%04e" on day 5 goes from "   5" to "0005". With "-" the padding stands behind
    // the text and stays blank.
    if (d.fill == '0' && !d.left)
        zero_leading_blanks(area, n);
    return n;
}

bool is_conversion(char letter) {
    // strchr also finds the terminator, so the zero letter of a directive cut short by the
    // format's end has to be ruled out first.
    return letter != '\0' && std::strchr("aAbBcdeHIjmMpSUWwxXyYZ", letter) != nullptr;
}

} // namespace

int date_directive_text(const DateDirective& d, const struct tm* tm, const DateFormatWeek& week,
                        const DateFormatNames& names, DateFormatBound bound, char* area) {
    // This must precede the fill's subtraction below, which would otherwise make the capacity
    // negative, and it keeps justify's padding inside the area.
    if (d.width > kDateFormatWorkArea)
        return -1;
    if (!is_conversion(d.letter)) {
        // The width test does not bound the length: a long run of leading zeros can still spell a
        // small width.
        if (d.length > static_cast<size_t>(kDateFormatWorkArea))
            return -1;
        std::memcpy(area, d.start, d.length);
        return static_cast<int>(d.length);
    }
    // Without "-", the width's fill is taken from the work area before the text is made, unless
    // it gives way to the text.
    int fill = !d.left && d.width > 0 && bound == DateFormatBound::Fail ? d.width : 0;
    int n = conversion_text(d, tm, week, names, area, kDateFormatWorkArea - fill);
    if (n < 0)
        return -1;
    return justify(d, area, n);
}
