// The text classes CHAR, VARCHAR and LONGVARCHAR: pieces of the text, the text read as a number,
// and dates and times read from fixed character positions; a text that names no day of the
// calendar or no time of day is refused, never delivered as the fields it happens to hold.
#include <algorithm>
#include <cstring>

#include "common/calendar_day.h"
#include "driver/base/trace.h"
#include "driver/results/column_classes.h"
#include "driver/stmt/param_number.h"

namespace vrexdrv {

namespace {

// The received text: up to its first NUL or the end of the value, at most limit characters.
std::string_view ReceivedText(const uint8_t* bytes, uint32_t size, uint32_t limit) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    const void* nul = size > 0 ? std::memchr(text, '\0', size) : nullptr;
    size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
    return {text, std::min<size_t>(n, limit)};
}

// The digits at character positions first to last (from 0) of text; positions past its end are
// an empty field, which reads 0. -1 when a character there is not a digit.
int Field(std::string_view text, size_t first, size_t last) {
    const std::string_view field =
        first < text.size() ? text.substr(first, last - first + 1) : std::string_view();
    if (!TextResultColumn::IsDigits(field))
        return -1;
    int v = 0;
    for (char c : field)
        v = v * 10 + (c - '0');
    return v;
}

bool ReadDate(std::string_view text, DateValue& out) {
    const int year = Field(text, 0, 3), month = Field(text, 5, 6), day = Field(text, 8, 9);
    if (year < 0 || month < 0 || day < 0 || !calendar_day_exists(year, month, day))
        return false;
    out.year = static_cast<int16_t>(year);
    out.month = static_cast<uint16_t>(month);
    out.day = static_cast<uint16_t>(day);
    return true;
}

// The text without the blanks that pad a CHAR column's value.
std::string_view Unpadded(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// "hh:mm:ss" at position at: two digits each, a colon between them, a time of day. A field that
// is missing or a character in place of a colon names no time; what follows is the caller's.
bool ReadTime(std::string_view text, size_t at, TimeValue& out) {
    if (text.size() < at + 8 || text[at + 2] != ':' || text[at + 5] != ':')
        return false;
    const int hour = Field(text, at, at + 1), minute = Field(text, at + 3, at + 4),
              second = Field(text, at + 6, at + 7);
    if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 59)
        return false;
    out.hour = static_cast<uint16_t>(hour);
    out.minute = static_cast<uint16_t>(minute);
    out.second = static_cast<uint16_t>(second);
    return true;
}

// What follows the seconds ending before position at of an unpadded text, as nanoseconds: nothing
// is 0; a point and digits, the first a tenth of a second, up to nine of them (cut set when a
// dropped one is not 0). -1 for anything else.
int64_t ReadFraction(std::string_view text, size_t at, bool& cut) {
    if (text.size() <= at)
        return 0;
    const std::string_view digits = text.substr(at + 1);
    if (text[at] != '.' || digits.empty() || !TextResultColumn::IsDigits(digits))
        return -1;
    int64_t fraction = 0;
    int64_t scale = 1000000000;
    for (char c : digits) {
        if (scale > 1) {
            scale /= 10;
            fraction += (c - '0') * scale;
        } else if (c != '0') {
            cut = true;
        }
    }
    return fraction;
}

} // namespace

bool TextResultColumn::IsDigits(std::string_view field) {
    for (char c : field) {
        if (c == '\0')
            break;
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

int TextResultColumn::ToNumber(NumericCType type, void* target, int32_t& length_result) {
    double v = 0;
    if (!ConvertToDouble(v))
        return kNotConverted;
    return StoreFloating(v, Rule(), type, target, length_result);
}

int TextResultColumn::ToCDate(void* target, int32_t& length_result) {
    DateValue date;
    if (!ReadDate(text_, date))
        return kNoSuchDateTime;
    return CopyFixedValue(target, &date, sizeof date, length_result);
}

int TextResultColumn::ToCTime(void* target, int32_t& length_result) {
    const std::string_view text = Unpadded(text_);
    TimeValue time;
    bool cut = false;
    const int64_t fraction = ReadFraction(text, 8, cut);
    if (!ReadTime(text, 0, time) || fraction < 0)
        return kNoSuchDateTime;
    CopyFixedValue(target, &time, sizeof time, length_result);
    // A fraction of a second has no place in the structure, as when a timestamp is read as a time.
    return fraction != 0 || cut ? kCutFinished : kConverted;
}

// A date alone is that day's midnight.
int TextResultColumn::ToCTimestamp(void* target, int32_t& length_result) {
    const std::string_view text = Unpadded(text_);
    DateValue date;
    TimeValue time{};
    bool cut = false;
    const int64_t fraction = text.size() > 10 ? ReadFraction(text, 19, cut) : 0;
    if (!ReadDate(text, date) || (text.size() > 10 && !ReadTime(text, 11, time)) || fraction < 0)
        return kNoSuchDateTime;
    const TimestampValue ts{date.year,
                            date.month,
                            date.day,
                            time.hour,
                            time.minute,
                            time.second,
                            static_cast<uint32_t>(fraction)};
    CopyFixedValue(target, &ts, sizeof ts, length_result);
    return cut ? kCutFinished : kConverted;
}

// ---- CHAR

LoadStatus CharResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    text_ = ReceivedText(bytes, size, length);
    return LoadStatus::Loaded;
}

bool CharResultColumn::ConvertToDouble(double& value) const {
    dbg_printf('A', 3, "CharResultColumn::ConvertToDouble()");
    return !text_.empty() && param::ParseDecimal(text_, value) == 1;
}

int CharResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyCharPiece(buffer, buffer_length, text_.data(), static_cast<uint32_t>(text_.size()),
                         delivered_count, length_result);
}

int CharResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    // The column's bytes: the text, then zeros up to the column length.
    const uint32_t done = delivered_count > 0 ? static_cast<uint32_t>(delivered_count) : 0;
    const uint32_t rest = done >= length ? 0 : length - done;
    const uint32_t room = buffer_length > 0 ? static_cast<uint32_t>(buffer_length) : 0;
    const uint32_t count = std::min(rest, room);
    if (buffer != nullptr && count > 0) {
        auto* out = static_cast<uint8_t*>(buffer);
        const size_t from_text = done < text_.size() ? std::min<size_t>(text_.size() - done, count) : 0;
        if (from_text > 0)
            std::memcpy(out, text_.data() + done, from_text);
        std::memset(out + from_text, 0, count - from_text);
    }
    length_result = static_cast<int32_t>(std::min<uint32_t>(rest, INT32_MAX));
    return rest <= room ? kConverted : kPiece;
}

int CharResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    const int32_t delivered = delivered_count;
    delivered_count = 0;
    int32_t ignored = 0;
    const int outcome = ToCBinary(buffer, buffer_length, ignored);
    delivered_count = delivered;
    return outcome;
}

// ---- VARCHAR, LONGVARCHAR

LoadStatus VarcharResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    text_ = ReceivedText(bytes, size, UINT32_MAX);
    length = static_cast<uint32_t>(text_.size());
    return LoadStatus::Loaded;
}

bool VarcharResultColumn::ConvertToDouble(double& value) const {
    dbg_printf('A', 3, "%s::ConvertToDouble()", ClassName());
    if (text_.empty()) {
        value = 0;
        return true;
    }
    return param::ParseDecimal(text_, value) == 1;
}

int VarcharResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyCharPiece(buffer, buffer_length, text_.data(), length, delivered_count, length_result);
}

int VarcharResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyBinaryPiece(buffer, buffer_length, text_.data(), length, delivered_count, length_result);
}

int VarcharResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    int32_t ignored = 0;
    return CopyBinaryPiece(buffer, buffer_length, text_.data(), length, 0, ignored);
}

} // namespace vrexdrv
