// The date, time and timestamp classes: their texts (a date whole, times and timestamps in
// pieces), their received bytes, and the moves between the three structures.
#include <charconv>
#include <cstring>

#include "driver/results/column_classes.h"

namespace vrexdrv {

namespace {

// A date or time text built field by field in a buffer of its own.
class DateTimeText {
  public:
    // v with at least width characters, zero-padded after its sign.
    DateTimeText& Number(int64_t v, int width) {
        // The usual field, from 0 to the width's last number: exactly width digits, written from
        // the last without formatting.
        static constexpr int64_t kEnds[] = {1, 10, 100, 1000, 10000};
        if (v >= 0 && width >= 1 && width <= 4 && v < kEnds[width]) {
            for (int i = width; i > 0; --i) {
                end_[i - 1] = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            end_ += width;
            return *this;
        }
        if (v < 0) {
            *end_++ = '-';
            --width;
            v = -v;
        }
        char digits[24];
        char* stop = std::to_chars(digits, digits + sizeof digits, v).ptr;
        for (auto n = stop - digits; n < width; ++n)
            *end_++ = '0';
        std::memcpy(end_, digits, static_cast<size_t>(stop - digits));
        end_ += stop - digits;
        return *this;
    }
    DateTimeText& Char(char c) {
        *end_++ = c;
        return *this;
    }
    DateTimeText& Date(const DateValue& d) {
        return Number(d.year, 4).Char('-').Number(d.month, 2).Char('-').Number(d.day, 2);
    }
    DateTimeText& Time(const TimeValue& t) {
        return Number(t.hour, 2).Char(':').Number(t.minute, 2).Char(':').Number(t.second, 2);
    }
    std::string_view View() const { return {text_, static_cast<size_t>(end_ - text_)}; }
    uint32_t Size() const { return static_cast<uint32_t>(end_ - text_); }

  private:
    char text_[64];
    char* end_ = text_;
};

DateValue DateOf(const TimestampValue& ts) {
    return {ts.year, ts.month, ts.day};
}

TimeValue TimeOf(const TimestampValue& ts) {
    return {ts.hour, ts.minute, ts.second};
}

} // namespace

// ---- DATE

LoadStatus DateResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    return LoadFixed(value_, bytes, size);
}

int DateResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    return CopyHeld(value_, buffer, buffer_length);
}

int DateResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    DateTimeText text;
    return CopyWholeText(buffer, buffer_length, text.Date(value_).View(), length_result);
}

int DateResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyWholeBytes(buffer, buffer_length, &value_, sizeof value_, length_result);
}

int DateResultColumn::ToCDate(void* target, int32_t& length_result) {
    return CopyFixedValue(target, &value_, sizeof value_, length_result);
}

int DateResultColumn::ToCTimestamp(void* target, int32_t& length_result) {
    const TimestampValue ts{value_.year, value_.month, value_.day, 0, 0, 0, 0};
    return CopyFixedValue(target, &ts, sizeof ts, length_result);
}

// ---- TIME

LoadStatus TimeResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    return LoadFixed(value_, bytes, size);
}

int TimeResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    return CopyHeld(value_, buffer, buffer_length);
}

int TimeResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    DateTimeText text;
    text.Time(value_);
    return CopyCharPiece(buffer, buffer_length, text.View().data(), text.Size(), delivered_count,
                         length_result);
}

int TimeResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyBinaryPiece(buffer, buffer_length, &value_, sizeof value_, delivered_count, length_result);
}

int TimeResultColumn::ToCTime(void* target, int32_t& length_result) {
    return CopyFixedValue(target, &value_, sizeof value_, length_result);
}

int TimeResultColumn::ToCTimestamp(void* target, int32_t& length_result) {
    const TimestampValue ts{0, 0, 0, value_.hour, value_.minute, value_.second, 0};
    return CopyFixedValue(target, &ts, sizeof ts, length_result);
}

// ---- TIMESTAMP

LoadStatus TimestampResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    return LoadFixed(value_, bytes, size);
}

int TimestampResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    return CopyHeld(value_, buffer, buffer_length);
}

int TimestampResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    DateTimeText text;
    text.Date(DateOf(value_)).Char(' ').Time(TimeOf(value_));
    // Milliseconds, then micro- and nanoseconds only as far as the fraction has them.
    const uint32_t f = value_.fraction;
    if (f != 0) {
        text.Char('.').Number(f / 1000000, 3);
        if (f % 1000000 != 0) {
            text.Number(f / 1000 % 1000, 3);
            if (f % 1000 != 0)
                text.Number(f % 1000, 3);
        }
    }
    return CopyCharPiece(buffer, buffer_length, text.View().data(), text.Size(), delivered_count,
                         length_result);
}

int TimestampResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyBinaryPiece(buffer, buffer_length, &value_, sizeof value_, delivered_count, length_result);
}

int TimestampResultColumn::ToCDate(void* target, int32_t& length_result) {
    const DateValue date = DateOf(value_);
    CopyFixedValue(target, &date, sizeof date, length_result);
    return value_.hour != 0 || value_.minute != 0 || value_.second != 0 ? kCutFinished : kConverted;
}

int TimestampResultColumn::ToCTime(void* target, int32_t& length_result) {
    const TimeValue time = TimeOf(value_);
    CopyFixedValue(target, &time, sizeof time, length_result);
    return value_.fraction != 0 ? kCutFinished : kConverted;
}

int TimestampResultColumn::ToCTimestamp(void* target, int32_t& length_result) {
    return CopyFixedValue(target, &value_, sizeof value_, length_result);
}

} // namespace vrexdrv
