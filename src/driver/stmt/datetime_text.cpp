// Date, time and timestamp texts, read alike for parameters and for values read back: fixed
// fields of digits at fixed positions, naming a day of the calendar and a time of day, with
// nothing but blanks before or after them. A text that only resembles one (a short field, a
// letter, a trailing word) names none, so its fields are never passed on as whatever they hold.
#include "common/calendar_day.h"
#include "driver/stmt/param_values.h"

namespace vrexdrv {

namespace {

// The number the width digits from first on spell; -1 when the text ends before them or one of
// them is not a digit.
int DigitsAt(std::string_view text, size_t first, size_t width) {
    if (text.size() < first + width)
        return -1;
    int v = 0;
    for (size_t i = first; i < first + width; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

constexpr size_t kDateLength = 10; // yyyy-mm-dd
constexpr size_t kTimeLength = 8;  // hh:mm:ss

// The text without the blanks around it, as ODBC reads a character value as a date or a time.
std::string_view WithoutBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The readers of the exact forms, which a timestamp text is made of.
bool ReadDate(std::string_view text, DateValue& out) {
    if (text.size() != kDateLength)
        return false;
    const int year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return false;
    const DateValue date{static_cast<int16_t>(year), static_cast<uint16_t>(month),
                         static_cast<uint16_t>(day)};
    if (!date.Exists())
        return false;
    out = date;
    return true;
}

bool ReadTime(std::string_view text, TimeValue& out) {
    if (text.size() != kTimeLength || text[2] != ':' || text[5] != ':')
        return false;
    const int hour = DigitsAt(text, 0, 2), minute = DigitsAt(text, 3, 2), second = DigitsAt(text, 6, 2);
    if (hour < 0 || minute < 0 || second < 0)
        return false;
    const TimeValue time{static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                         static_cast<uint16_t>(second)};
    if (!time.Exists())
        return false;
    out = time;
    return true;
}

bool ReadTimeWithFraction(std::string_view text, TimeValue& out, uint32_t& fraction, bool& cut) {
    TimeValue time;
    if (!ReadTime(text.substr(0, kTimeLength), time))
        return false;
    const std::string_view rest = text.substr(kTimeLength);
    // Nothing, or a point and at least one digit.
    if (!rest.empty() && (rest.size() < 2 || rest[0] != '.'))
        return false;
    uint32_t nanoseconds = 0;
    uint32_t scale = 1000000000;
    bool dropped = false;
    for (size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c < '0' || c > '9')
            return false;
        if (scale > 1) {
            scale /= 10;
            nanoseconds += static_cast<uint32_t>(c - '0') * scale;
        } else if (c != '0') {
            dropped = true;
        }
    }
    out = time;
    fraction = nanoseconds;
    cut = dropped;
    return true;
}

} // namespace

bool DateValue::FromText(std::string_view text, DateValue& out) {
    return ReadDate(WithoutBlanks(text), out);
}

bool DateValue::Exists() const {
    return calendar_day_exists(year, month, day);
}

bool TimeValue::FromText(std::string_view text, TimeValue& out) {
    return ReadTime(WithoutBlanks(text), out);
}

bool TimeValue::FromTextWithFraction(std::string_view text, TimeValue& out, uint32_t& fraction, bool& cut) {
    return ReadTimeWithFraction(WithoutBlanks(text), out, fraction, cut);
}

bool TimeValue::Exists() const {
    return hour <= 23 && minute <= 59 && second <= 59;
}

bool TimestampValue::FromText(std::string_view text, TimestampValue& out, bool& cut) {
    text = WithoutBlanks(text);
    DateValue date;
    if (!ReadDate(text.substr(0, kDateLength), date))
        return false;
    TimeValue time{};
    uint32_t fraction = 0;
    bool dropped = false;
    // The character between the date and the time is not looked at.
    if (text.size() > kDateLength &&
        !ReadTimeWithFraction(text.substr(kDateLength + 1), time, fraction, dropped))
        return false;
    out = TimestampValue{date.year, date.month, date.day, time.hour, time.minute, time.second, fraction};
    cut = dropped;
    return true;
}

bool TimestampValue::Exists() const {
    return DateValue{year, month, day}.Exists() && TimeValue{hour, minute, second}.Exists() &&
           fraction <= 999999999;
}

} // namespace vrexdrv
