// Loaded columns and received value bytes for the result conversion tests.
#include "driver/results/result_fixture.h"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

namespace results_test {

using namespace vrexdrv;
using vrex_test::ByteOrder;
using vrex_test::ByteWriter;

// F32 and F64 pass the native bit pattern on as integers, so this file builds only where the
// host's own byte order is little-endian too.
static_assert(std::endian::native == std::endian::little, "the value builders write little-endian bytes");

// The search for the NUL stops at the end of the buffer, so an unterminated result comes back
// whole, with any 0xEE fill still in it.
std::string Conversion::Text() const {
    const auto* p = reinterpret_cast<const char*>(buffer.data());
    return std::string(p, strnlen(p, buffer.size()));
}

std::unique_ptr<ResultColumn> MakeColumn(int32_t sql_type, uint32_t length, uint32_t precision) {
    ResultElementDescriptor d;
    d.sqlType = sql_type;
    d.length = length;
    d.precision = precision;
    d.columnName.SetString("C1");
    Diag failure = Diag::Count;
    auto column = ResultColumn::Create(d, failure);
    // An ASSERT cannot be used in a function that returns a value, so after a refused Create the
    // test runs on and the caller gets null.
    EXPECT_NE(column, nullptr) << "SQL type " << sql_type;
    return column;
}

// The bytes outlive the column: bytes_ is declared first, so it is destroyed last. An empty value
// still gets one byte of storage but is passed on with length 0.
Loaded::Loaded(int32_t sql_type, const Bytes& value, uint32_t length, uint32_t precision)
    : bytes_(std::make_unique<uint8_t[]>(value.empty() ? 1 : value.size())),
      column_(MakeColumn(sql_type, length, precision)) {
    if (!value.empty())
        std::memcpy(bytes_.get(), value.data(), value.size());
    // Without a column, status_ keeps its initial BadValue; To() and column() dereference column_
    // unchecked.
    if (column_)
        status_ = column_->SetData(bytes_.get(), static_cast<uint32_t>(value.size()));
}

Conversion Loaded::To(int32_t c_type, int32_t buffer_length) {
    Conversion c;
    // A zero or negative buffer_length leaves the buffer empty. The conversion then gets a null
    // pointer together with the length exactly as the test gave it.
    c.buffer.assign(buffer_length > 0 ? static_cast<size_t>(buffer_length) : 0, 0xEE);
    c.outcome = column_->ConvertToCType(c_type, c.buffer.empty() ? nullptr : c.buffer.data(), buffer_length,
                                        c.length);
    return c;
}

Bytes I8(int8_t v) {
    return ByteWriter().u8(static_cast<uint8_t>(v)).bytes();
}
Bytes I16(int16_t v) {
    return ByteWriter().i16(v).bytes();
}
Bytes I32(int32_t v) {
    return ByteWriter().i32(v).bytes();
}
Bytes F32(float v) {
    return ByteWriter().u32(std::bit_cast<uint32_t>(v)).bytes();
}
Bytes F64(double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    // The low half goes first, as in a little-endian double: 1.0 has the bits 0x3FF0000000000000
    // and is written as 0, then 0x3FF00000.
    return ByteWriter().u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32)).bytes();
}
Bytes Text(std::string_view s) {
    return ByteWriter().text(s).u8(0).bytes();
}
Bytes Bigint(uint16_t w0, uint16_t w1, uint16_t w2, uint16_t w3, bool negative) {
    return ByteWriter().u16(w0).u16(w1).u16(w2).u16(w3).u16(negative ? 1 : 0).bytes();
}
// Ten bytes result, and digits16 must hold at least sixteen digits. "1234567890123456" becomes 56
// 34 12 90 78 56 34 12 after the sign and exponent bytes.
Bytes Decimal(bool negative, int8_t exponent, std::string_view digits16) {
    ByteWriter w;
    w.u8(negative ? 1 : 0).u8(static_cast<uint8_t>(exponent));
    // Digit pairs, the last pair first; the later digit of a pair in the low four bits.
    for (int i = 14; i >= 0; i -= 2)
        w.u8(static_cast<uint8_t>((digits16[static_cast<size_t>(i)] - '0') << 4 |
                                  (digits16[static_cast<size_t>(i) + 1] - '0')));
    return w.bytes();
}
Bytes Date(int16_t y, uint16_t m, uint16_t d) {
    return ByteWriter().i16(y).u16(m).u16(d).bytes();
}
Bytes Time(uint16_t h, uint16_t m, uint16_t s) {
    return ByteWriter().u16(h).u16(m).u16(s).bytes();
}
Bytes Timestamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint32_t fraction) {
    return ByteWriter().i16(y).u16(mo).u16(d).u16(h).u16(mi).u16(s).u32(fraction).bytes();
}

} // namespace results_test
