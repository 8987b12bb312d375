/*
 * Turns engine result values into text and lays collected rows out as a table. The type code of a
 * value picks its reader in value_text, and fixed-size types go through read_at, which refuses a
 * value with too few bytes, so a short one becomes "?" instead of an overread. ResultTable only
 * stores strings: columns come first, then rows, and print measures the widths once everything is
 * present. Numeric columns differ from the others only in the side that gets the padding.
 */
#include "result_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace example {

namespace {

// The value's bytes at offset as a T; false when the engine sent fewer bytes.
template <typename T> bool read_at(const ResultValue& v, std::size_t offset, T* out) {
    // The sign is tested before the cast, since a negative size would turn into a huge unsigned
    // one. A date's day at offset 4 takes 2 bytes, so it needs a size of at least 6.
    if (v.data == nullptr || v.size < 0 || static_cast<std::size_t>(v.size) < offset + sizeof(T))
        return false;
    // Copied rather than read through a T pointer, because the bytes at offset need not be aligned
    // for T.
    std::memcpy(out, static_cast<const char*>(v.data) + offset, sizeof(T));
    return true;
}

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string printed(const char* format, ...) {
    // Holds 63 characters and the terminator; vsnprintf cuts longer text there.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// "YYYY-MM-DD" from the three 16-bit fields at offset 0.
bool date_text(const ResultValue& v, std::string* out) {
    int16_t year = 0;
    uint16_t month = 0, day = 0;
    if (!read_at(v, 0, &year) || !read_at(v, 2, &month) || !read_at(v, 4, &day))
        return false;
    *out = printed("%04d-%02u-%02u", year, month, day);
    return true;
}

// "HH:MM:SS" from the three 16-bit fields at offset.
bool time_text(const ResultValue& v, std::size_t offset, std::string* out) {
    uint16_t hour = 0, minute = 0, second = 0;
    if (!read_at(v, offset, &hour) || !read_at(v, offset + 2, &minute) || !read_at(v, offset + 4, &second))
        return false;
    *out = printed("%02u:%02u:%02u", hour, minute, second);
    return true;
}

template <typename T> std::string whole_number(const ResultValue& v) {
    T n = 0;
    // An int8_t is promoted to int by std::to_string, so the byte 65 shows as "65" and not as "A".
    return read_at(v, 0, &n) ? std::to_string(n) : "?";
}

} // namespace

std::string value_text(const ResultValue& v, int scale) {
    if (v.null_flag != 0)
        return "NULL";
    switch (v.type) {
    case VREX_VARCHAR:
    case VREX_LONGVARCHAR:
    case VREX_CHAR: {
        if (v.data == nullptr || v.size <= 0)
            return "";
        const char* text = static_cast<const char*>(v.data);
        // Ends at the first NUL or after size bytes, whichever comes first, so the value needs no
        // terminator.
        return std::string(text, strnlen(text, static_cast<std::size_t>(v.size)));
    }
    case VREX_BIT:
    case VREX_TINYINT:
        return whole_number<int8_t>(v);
    case VREX_SMALLINT:
        return whole_number<int16_t>(v);
    case VREX_INTEGER:
        return whole_number<int32_t>(v);
    case VREX_FLOAT:
    case VREX_DOUBLE: {
        // Both floating-point types are read as 8 bytes; a value of 4 bytes gives "?".
        double x = 0;
        if (!read_at(v, 0, &x))
            return "?";
        // With scale 2 the value 68 shows as "68.00", with scale 0 as "68". Decimals are capped at
        // 15.
        return scale > 0 ? printed("%.*f", std::min(scale, 15), x) : printed("%.15g", x);
    }
    case VREX_DATE: {
        std::string date;
        return date_text(v, &date) ? date : "?";
    }
    case VREX_TIME: {
        std::string time;
        return time_text(v, 0, &time) ? time : "?";
    }
    case VREX_TIMESTAMP: {
        std::string date, time;
        uint32_t fraction = 0; // nanoseconds, shown only when there are some
        if (!date_text(v, &date) || !time_text(v, 6, &time) || !read_at(v, 12, &fraction))
            return "?";
        // The fraction is padded to nine digits: 5 nanoseconds give ".000000005".
        return date + " " + time + (fraction != 0 ? printed(".%09u", fraction) : "");
    }
    default:
        return "?";
    }
}

void ResultTable::add_column(const std::string& title, bool numeric) {
    titles_.push_back(title);
    numeric_.push_back(numeric);
}

void ResultTable::add_row(std::vector<std::string> row) {
    // Gives each row one entry per column, which print relies on when it indexes row[c]: a short
    // row gains empty entries and a long one loses its surplus. A column added after this row
    // would leave it short.
    row.resize(titles_.size());
    rows_.push_back(std::move(row));
}

void ResultTable::print(std::FILE* out) const {
    std::vector<std::size_t> width(titles_.size());
    for (std::size_t c = 0; c < titles_.size(); ++c) {
        width[c] = titles_[c].size();
        for (const auto& row : rows_)
            width[c] = std::max(width[c], row[c].size());
    }
    // One line: entries padded to their column's width, no blanks after the last.
    auto line = [&](const std::vector<std::string>& entries, bool align) {
        std::string text;
        for (std::size_t c = 0; c < entries.size(); ++c) {
            if (c > 0)
                text += "  ";
            // Cannot wrap below zero, as width[c] is the maximum over the title and every row.
            std::string pad(width[c] - entries[c].size(), ' ');
            text += align && numeric_[c] ? pad + entries[c] : entries[c] + pad;
        }
        // For a line of blanks only, npos + 1 is 0 and the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", text.c_str());
    };
    line(titles_, true);
    std::vector<std::string> rule;
    for (std::size_t w : width)
        rule.push_back(std::string(w, '-'));
    line(rule, false);
    for (const auto& row : rows_)
        line(row, true);
    std::fprintf(out, "(%zu row%s)\n", rows_.size(), rows_.size() == 1 ? "" : "s");
}

} // namespace example
