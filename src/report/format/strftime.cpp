// format_strftime: the SQL engine's date formatter run with the names of the process's LC_TIME
// locale, its failures answered as 0 with an empty text.
#include "report/format/strftime.h"

#include <clocale>
#include <string>

#include "calendar/date_format.h"
#include "calendar/date_format_widths.h"
#include "report/util/panic.h"

namespace rpt {

namespace {

// The name widths of the LC_TIME locale they were measured in. SET LOCALE may switch the locale
// between two reports, so the locale's name is compared on every measuring call.
struct LocaleWidths {
    bool measured = false;
    std::string locale;
    DateNameWidths widths;
};

const DateNameWidths& current_locale_widths() {
    static LocaleWidths cache;
    const char* name = std::setlocale(LC_TIME, nullptr);
    std::string locale = name != nullptr ? name : "";
    if (!cache.measured || cache.locale != locale) {
        cache.widths = measure_date_name_widths(nullptr);
        cache.locale = locale;
        cache.measured = true;
    }
    return cache.widths;
}

} // namespace

int format_strftime(char* buf, size_t size, const char* pattern, const struct tm* tm) {
    // Checked here so that a broken caller stops through the report engine's own trace.
    if (buf != nullptr && tm == nullptr)
        panic("string == NULL", __FILE__, __LINE__);
    if (buf == nullptr && size != 0)
        panic("maxlen == 0", __FILE__, __LINE__);
    RPT_ASSERT(pattern != nullptr);
    DateFormatNames names; // no locale object: strftime of the current LC_TIME locale
    // Measured only without a date: measuring breaks fixed days down into the static object
    // that the caller's date may live in.
    if (tm == nullptr)
        names.widths = &current_locale_widths();
    // A text past the 1023-character bound is cut there, measured and formatted alike: a column
    // sized without a date then holds every date's text, and none comes out empty on the days
    // with long names while the others print.
    int n = format_date_in(names, DateFormatBound::Cut, buf, size, pattern, tm);
    if (n >= 0)
        return n;
    // Callers write an empty text for a failed date; leave no partial text behind.
    if (buf != nullptr && size != 0)
        buf[0] = '\0';
    return 0;
}

long timezone_offset() {
    tzset();
    return ::timezone;
}

} // namespace rpt
