// The text classes CHAR, VARCHAR and LONGVARCHAR: pieces of the text, the text read as a number,
// and dates and times read as parameters are (DateValue::FromText and its kin, which pass over the
// blanks around the text, a CHAR value's padding among them); a text that names no day of the
// calendar or no time of day is refused, never delivered as the fields it happens to hold.
#include <algorithm>
#include <cstring>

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

} // namespace

int TextResultColumn::ToNumber(NumericCType type, void* target, int32_t& length_result) {
    double v = 0;
    if (!ConvertToDouble(v))
        return kNotConverted;
    return StoreFloating(v, Rule(), type, target, length_result);
}

int TextResultColumn::ToCDate(void* target, int32_t& length_result) {
    DateValue date;
    if (!DateValue::FromText(text_, date))
        return kNoSuchDateTime;
    return CopyFixedValue(target, &date, sizeof date, length_result);
}

int TextResultColumn::ToCTime(void* target, int32_t& length_result) {
    TimeValue time;
    uint32_t fraction = 0;
    bool cut = false;
    if (!TimeValue::FromTextWithFraction(text_, time, fraction, cut))
        return kNoSuchDateTime;
    CopyFixedValue(target, &time, sizeof time, length_result);
    // A fraction of a second has no place in the structure, as when a timestamp is read as a time.
    return fraction != 0 || cut ? kCutFinished : kConverted;
}

// A date alone is that day's midnight.
int TextResultColumn::ToCTimestamp(void* target, int32_t& length_result) {
    TimestampValue ts;
    bool cut = false;
    if (!TimestampValue::FromText(text_, ts, cut))
        return kNoSuchDateTime;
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
