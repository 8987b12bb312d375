// The wire client's codec (see wire_codec.h).
#include "wireclient/wire_codec.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace wire {

namespace {

// Converts between the little-endian bytes of the wire and C++ values, and renders column values
// as text. Writer appends to a growing buffer, while Reader hands out pieces of a fixed one
// through take. A failed take is remembered, so callers can read a run of fields and test ok()
// once. The columns filled by read_description supply the types by which value_text renders what
// read_raw_value has read, so the description has to be read before read_value can format by type.
constexpr int SQL_CHAR = 1, SQL_VARCHAR = 12, SQL_LONGVARCHAR = -1, SQL_BIT = -7, SQL_TINYINT = -6;
constexpr int SQL_SMALLINT = 5, SQL_INTEGER = 4, SQL_REAL = 7, SQL_FLOAT = 6, SQL_DOUBLE = 8;
constexpr int SQL_BIGINT = -5, SQL_DATE = 9, SQL_TIME = 10, SQL_TIMESTAMP = 11;
constexpr int SQL_TYPE_DATE = 91, SQL_TYPE_TIME = 92, SQL_TYPE_TIMESTAMP = 93;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t* p) {
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would not
    // fit after moving up 24 bits.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

std::string format(const char* fmt, auto... args) {
    char text[96];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

// The value bytes of one column as text.
std::string value_text(int type, const uint8_t* v, size_t n) {
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        // The text ends at the first zero byte or after n bytes, whichever comes first, so a value
        // without a terminator is not read past its end.
        return std::string(reinterpret_cast<const char*>(v), strnlen(reinterpret_cast<const char*>(v), n));
    case SQL_BIT:
    case SQL_TINYINT:
        return n >= 1 ? format("%d", static_cast<int8_t>(v[0])) : "?";
    case SQL_SMALLINT:
        return n >= 2 ? format("%d", static_cast<int16_t>(le16(v))) : "?";
    case SQL_INTEGER:
        return n >= 4 ? format("%d", static_cast<int32_t>(le32(v))) : "?";
    case SQL_REAL:
        if (n >= 4) {
            float f;
            std::memcpy(&f, v, 4);
            return format("%.7g", static_cast<double>(f));
        }
        return "?";
    case SQL_FLOAT:
    case SQL_DOUBLE:
        if (n >= 8) {
            double d;
            std::memcpy(&d, v, 8);
            return format("%.15g", d);
        }
        return "?";
    case SQL_BIGINT:
        if (n >= 10) {
            // The number comes as four 16-bit words, highest first, each with its low byte first,
            // then a sign word. Words 0, 0, 1, 2 give 65538, and a nonzero sign word makes it
            // "-65538".
            uint64_t m = 0;
            for (int i = 0; i < 4; ++i)
                m = m << 16 | le16(v + 2 * i);
            return format(le16(v + 8) != 0 ? "-%" PRIu64 : "%" PRIu64, m);
        }
        return "?";
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return n >= 6 ? format("%04u-%02u-%02u", le16(v), le16(v + 2), le16(v + 4)) : "?";
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return n >= 6 ? format("%02u:%02u:%02u", le16(v), le16(v + 2), le16(v + 4)) : "?";
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        // Sixteen bytes are required, but only the first twelve are printed.
        return n >= 16 ? format("%04u-%02u-%02u %02u:%02u:%02u", le16(v), le16(v + 2), le16(v + 4),
                                le16(v + 6), le16(v + 8), le16(v + 10))
                       : "?";
    default: {
        // Types not listed above are shown as hex: bytes 0a ff become "0x0aff".
        std::string hex = "0x";
        for (size_t i = 0; i < n; ++i)
            hex += format("%02x", v[i]);
        return hex;
    }
    }
}

} // namespace

void Writer::u16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void Writer::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Writer::str(std::string_view text) {
    // 0xFFFF marks the long form, so a text of 65534 bytes has a two-byte length while one of
    // 65535 already needs the marker and four more bytes.
    if (text.size() < 0xFFFF) {
        u16(static_cast<uint16_t>(text.size()));
    } else {
        u16(0xFFFF);
        u32(static_cast<uint32_t>(text.size()));
    }
    raw(text.data(), text.size());
}

void Writer::raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
}

const uint8_t* Reader::take(size_t n) {
    // Comparing with the bytes left avoids the sum pos_ + n, which could wrap for a huge n. After
    // one failure each later take fails too, even for zero bytes.
    if (!ok_ || n > size_ - pos_) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

uint8_t Reader::u8() {
    // A failed read gives 0, which is also a valid value; only ok() tells them apart.
    const uint8_t* p = take(1);
    return p != nullptr ? p[0] : 0;
}

uint16_t Reader::u16() {
    const uint8_t* p = take(2);
    return p != nullptr ? le16(p) : 0;
}

uint32_t Reader::u32() {
    const uint8_t* p = take(4);
    return p != nullptr ? le32(p) : 0;
}

std::string Reader::str() {
    uint32_t n = u16();
    if (n == 0xFFFF)
        n = u32();
    // The length is checked against the remaining bytes before a string is built, so a false
    // length cannot cause a huge allocation.
    const uint8_t* p = take(n);
    return p != nullptr ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

bool read_description(Reader& reader, std::vector<Column>* columns) {
    columns->clear();
    uint16_t count = reader.u16();
    // Testing ok() stops a short message from adding up to 65535 empty columns. The last column
    // added may be incomplete, so the list counts only when the result is true.
    for (uint16_t i = 0; i < count && reader.ok(); ++i) {
        Column c;
        c.name = reader.str();
        c.length = reader.u32();
        c.nullable = reader.u16();
        c.owner = reader.str();
        c.precision = reader.u32();
        c.scale = reader.i16();
        c.table = reader.str();
        c.sql_type = reader.i16();
        c.updatable = reader.u16();
        columns->push_back(c);
    }
    return reader.ok();
}

bool read_raw_value(Reader& reader, Value* value) {
    value->column = reader.u16();
    value->null = reader.u8() != 0;
    uint32_t length = reader.u32();
    // A null value still carries a length field, but no bytes are taken for it; the next value
    // starts right after that field.
    const uint8_t* bytes = reader.take(value->null ? 0 : length);
    if (!reader.ok())
        return false;
    value->bytes.assign(reinterpret_cast<const char*>(bytes), value->null ? 0 : length);
    return true;
}

std::string value_text(const std::vector<Column>& columns, const Value& value) {
    if (value.null)
        return "NULL";
    const uint16_t number = value.column;
    // Column numbers start at 1. Number 0, or 4 with three columns, gets type 0 and so falls to
    // the hex form.
    int type = number >= 1 && number <= columns.size() ? columns[number - 1].sql_type : 0;
    return value_text(type, reinterpret_cast<const uint8_t*>(value.bytes.data()),
                      static_cast<uint32_t>(value.bytes.size()));
}

bool read_value(Reader& reader, const std::vector<Column>& columns, std::string* text) {
    Value value;
    // On failure text keeps its old content.
    if (!read_raw_value(reader, &value))
        return false;
    *text = value_text(columns, value);
    return true;
}

} // namespace wire
