// Date, time and timestamp texts through format_date.
#include "expr/values/val_text.h"

#include <charconv>

#include "calendar/date_format.h"

namespace {

const char* standard_format(FieldType type) {
    switch (type) {
    case FldType_Date:
        return "%Y-%m-%d";
    case FldType_Time:
        return "%H:%M:%S";
    default:
        return "%Y-%m-%d %H:%M:%S";
    }
}

// The standard text of secs, or false (buf empty) when they cannot be broken down or formatted.
bool standard_text(FieldType type, xtime_t secs, bool check_day, char (&buf)[XTIME_TEXT_SIZE]) {
    buf[0] = '\0';
    const struct tm* tm = time_to_tm(&secs);
    if (tm == nullptr)
        return false;
    if (check_day && type != FldType_Time && (tm->tm_mday == 0 || tm->tm_mon < 0))
        return false;
    if (format_date(buf, sizeof buf, standard_format(type), tm) < 0) {
        buf[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

void xtime_convert_text(FieldType type, xtime_t secs, char (&buf)[XTIME_TEXT_SIZE]) {
    standard_text(type, secs, true, buf);
}

void xtime_dump_text(FieldType type, xtime_t secs, char (&buf)[XTIME_TEXT_SIZE]) {
    if (standard_text(type, secs, false, buf))
        return;
    auto r = std::to_chars(buf, buf + XTIME_TEXT_SIZE - 1, secs);
    *r.ptr = '\0';
}
