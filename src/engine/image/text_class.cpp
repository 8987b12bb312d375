// text_class: what a text bound for a numeric item holds (int, double, date, time, timestamp or
// plain text), with its value.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/c_number.h"
#include "calendar/calendar.h"
#include "calendar/calendar_parse.h"
#include "engine/image/image_conv.h"

ClassifiedText ImageConv::ClassifyText(const char* text) {
    ClassifiedText out;
    std::string s(text);
    // A decimal comma reads as a point for the numbers only.
    size_t comma = s.find(',');
    if (comma != std::string::npos)
        s[comma] = '.';
    char* end;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    // An int item's class: a long beyond the int range would lose digits, so it is a double.
    if (*end == '\0' && errno != ERANGE && v >= INT_MIN && v <= INT_MAX) {
        out.cls = TextClass_Int;
        out.i = static_cast<int>(v);
        return out;
    }
    errno = 0;
    double d = strtod_c(s.c_str(), &end);
    if (*end == '\0' && errno != ERANGE) {
        out.cls = TextClass_Double;
        out.d = d;
        return out;
    }
    if (comma != std::string::npos)
        s[comma] = ',';

    int year, month, day, hour, minute, second;
    const char* rest = nullptr;
    if (parse_date(s.c_str(), &year, &month, &day, &rest)) {
        if (*rest == '\0') {
            if (make_time(&out.t, year, month, day, 0, 0, 0))
                out.cls = TextClass_Date;
        } else if (*rest >= '0' && *rest <= '9') {
            if (parse_time(rest, &hour, &minute, &second) &&
                make_time(&out.t, year, month, day, hour, minute, second))
                out.cls = TextClass_Timestamp;
        }
        if (out.cls == TextClass_Text)
            out.t = 0;
        return out;
    }
    if (parse_time(s.c_str(), &hour, &minute, &second)) {
        out.cls = TextClass_Time;
        out.t = hour * 3600 + minute * 60 + second;
    }
    return out;
}
