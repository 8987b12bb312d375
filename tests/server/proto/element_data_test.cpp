// Column and parameter values: wire bytes in both byte orders, conversion by SQL type, buffer reuse,
// and received values that cannot be converted.
#include <gtest/gtest.h>

#include <cstring>

#include "server/proto/element_data.h"
#include "support/trace_capture.h"
#include "wire_helpers.h"

namespace {

using namespace server_test;

// The value's bytes as the server holds them (low byte first for numbers).
Bytes server_bytes(const uint8_t* data, uint32_t length) {
    // With length 0 both ends are the same pointer, so nothing is read and the result is empty.
    return Bytes(data, data + length);
}

// Seven bytes are the whole element: 2 for the column, 1 for the null flag and 4 for a length of
// 0, with no value after them.
TEST(FetchDataWire, NullColumnIsSevenBytes) {
    for (char order : {'H', 'L'}) {
        FetchData d;
        ASSERT_TRUE(d.SetData(2, nullptr, 0, true, 4));
        const Bytes wire = ByteWriter(order_of(order)).u16(2).u8(1).u32(0).bytes();
        EXPECT_EQ(encode(d, codec_of(order)), wire);
        FetchData back;
        ASSERT_TRUE(decode(back, wire, codec_of(order)));
        EXPECT_EQ(back.Column(), 2);
        EXPECT_TRUE(back.IsNull());
        EXPECT_EQ(back.Length(), 0u);
    }
}

// SetDataRef only borrows the arrays, which several cases share, so byte swapping and character
// translation must happen in the outgoing bytes. Swapping in place would spoil the source for the
// next case that uses it.
TEST(FetchDataWire, ValuesAreConvertedByTypeInTheSendBuffer) {
    const uint8_t integer[] = {0x04, 0x03, 0x02, 0x01}; // 0x01020304, low byte first
    // This is 0x3FF00000000000A3, low byte first. The 0xA3 is there on purpose: as a character it
    // becomes 0xBB for a Roman-8 client, so a number wrongly treated as text would show.
    const uint8_t dbl[] = {0xA3, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    const uint8_t text[] = {'A', 0xA3};
    const uint8_t date[] = {0xE8, 0x07, 0x02, 0x00, 0x1D, 0x00}; // 2024-02-29
    struct Case {
        int32_t type;
        const uint8_t* data;
        uint32_t length;
        char order;
        bool roman8;
        Bytes value; // the value bytes on the wire
    };
    const Case cases[] = {
        {4, integer, 4, 'H', false, {0x01, 0x02, 0x03, 0x04}},
        {4, integer, 4, 'L', false, {0x04, 0x03, 0x02, 0x01}},
        {8, dbl, 8, 'H', true, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0xA3}}, // never translated
        {1, text, 2, 'H', true, {'A', 0xBB}},
        {12, text, 2, 'L', false, {'A', 0xA3}},
        {9, date, 6, 'H', false, {0x07, 0xE8, 0x00, 0x02, 0x00, 0x1D}},
        {91, date, 6, 'L', false, {0xE8, 0x07, 0x02, 0x00, 0x1D, 0x00}},
        {-6, integer, 1, 'H', false, {0x04}},
        {9, date, 4, 'H', false, {0x07, 0xE8, 0x00, 0x02}}, // short: only its own fields
    };
    for (const auto& c : cases) {
        FetchData d;
        ASSERT_TRUE(d.SetDataRef(7, c.data, c.length, false, c.type));
        EXPECT_FALSE(d.OwnsData());
        const ClientCodec codec = c.roman8 ? roman8_codec(c.order) : codec_of(c.order);
        // The header numbers follow the client's order too, and the length is that of the value
        // given: the short date announces 4 bytes, not the 6 of a full one.
        const Bytes wire = ByteWriter(order_of(c.order)).u16(7).u8(0).u32(c.length).raw(c.value).bytes();
        EXPECT_EQ(encode(d, codec), wire) << "type " << c.type << " " << c.order;
        EXPECT_EQ(server_bytes(d.Data(), c.length), server_bytes(c.data, c.length)) << "source unchanged";
        // Received rows are taken as they come: no type on the wire, no conversion.
        FetchData back;
        // For the first case the received element holds 01 02 03 04, the client's order, and not
        // the server's 04 03 02 01.
        ASSERT_TRUE(decode(back, wire, codec));
        EXPECT_TRUE(back.OwnsData());
        EXPECT_EQ(server_bytes(back.Data(), back.Length()), c.value);
    }
}

TEST(FetchDataWire, UnconvertibleTypeSentIsABrokenInvariant) {
    const uint8_t v[] = {1, 2};
    FetchData d;
    ASSERT_TRUE(d.SetDataRef(1, v, 2, false, 2)); // NUMERIC never reaches the wire
    // SetDataRef accepts the type without complaint; only encoding, which has to pick a
    // conversion, ends the process. The death test runs that in a child process and matches the
    // method name in its error output.
    EXPECT_DEATH(encode(d, codec_of('H')), "FetchData::ConvertDataPut");
}

TEST(FetchDataWire, SetDataReusesAnOwnedBufferOfTheSameSize) {
    FetchData d;
    const uint8_t four[] = {1, 2, 3, 4};
    const uint8_t other[] = {5, 6, 7, 8};
    const uint8_t six[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(d.SetData(1, four, 4, false, 4));
    // Kept to prove that the next value of 4 bytes is written into the same allocation.
    const uint8_t* buffer = d.Data();
    ASSERT_TRUE(d.SetData(1, other, 4, false, 4));
    EXPECT_EQ(d.Data(), buffer);
    EXPECT_EQ(server_bytes(d.Data(), 4), server_bytes(other, 4));
    ASSERT_TRUE(d.SetData(1, nullptr, 4, false, 4)); // no source: the buffer stays as it is
    EXPECT_EQ(server_bytes(d.Data(), 4), server_bytes(other, 4));
    // Six bytes do not fit the four held so far, so only length and content are checked here; the
    // address may change.
    ASSERT_TRUE(d.SetData(1, six, 6, false, 1));
    EXPECT_EQ(d.Length(), 6u);
    EXPECT_EQ(server_bytes(d.Data(), 6), server_bytes(six, 6));
    // The null flag wins over the source and the length of 6 passed with it: the buffer is given
    // up and the length becomes 0.
    ASSERT_TRUE(d.SetData(1, six, 6, true, 1));
    EXPECT_TRUE(d.IsNull());
    EXPECT_EQ(d.Length(), 0u);
    EXPECT_EQ(d.Data(), nullptr);
    EXPECT_FALSE(d.OwnsData());
}

// A parameter as a client sends it.
Bytes parameter_wire(char order, uint16_t number, int16_t type, uint8_t null, const Bytes& value) {
    // The header takes 2 + 2 + 1 + 4 = 9 bytes. The value goes in raw, so the caller must already
    // have laid it out in the same byte order.
    return ByteWriter(order_of(order))
        .u16(number)
        .i16(type)
        .u8(null)
        .u32(static_cast<uint32_t>(value.size()))
        .raw(value)
        .bytes();
}

TEST(ParameterDataWire, ReceivedValuesAreConvertedToTheServersOrder) {
    struct Case {
        const char* what;
        int16_t type;
        char order;
        Bytes wire_value;
        Bytes held; // low byte first
    };
    // Each field is swapped by itself, not the value as a whole. A timestamp is six 16-bit fields
    // and one of 32 bits, 16 bytes in all; a bigint is five 16-bit fields, 10 bytes. For
    // longvarbinary only the leading 4-byte count is swapped, and AA BB stay as they are.
    const Case cases[] = {
        {"timestamp from H", 11, 'H',
         ByteWriter(ByteOrder::Big).u16(2024).u16(3).u16(4).u16(5).u16(6).u16(7).u32(0x01020304).bytes(),
         ByteWriter(ByteOrder::Little).u16(2024).u16(3).u16(4).u16(5).u16(6).u16(7).u32(0x01020304).bytes()},
        {"timestamp from L", 93, 'L',
         ByteWriter(ByteOrder::Little).u16(2024).u16(3).u16(4).u16(5).u16(6).u16(7).u32(9).bytes(),
         ByteWriter(ByteOrder::Little).u16(2024).u16(3).u16(4).u16(5).u16(6).u16(7).u32(9).bytes()},
        {"bigint from H", -5, 'H', ByteWriter(ByteOrder::Big).u16(1).u16(2).u16(3).u16(4).u16(1).bytes(),
         ByteWriter(ByteOrder::Little).u16(1).u16(2).u16(3).u16(4).u16(1).bytes()},
        {"time from H", 10, 'H', {0x00, 0x17, 0x00, 0x3B, 0x00, 0x3A}, {0x17, 0x00, 0x3B, 0x00, 0x3A, 0x00}},
        {"smallint from H", 5, 'H', {0x80, 0x01}, {0x01, 0x80}},
        {"longvarbinary from H", -4, 'H', {0, 0, 0, 2, 0xAA, 0xBB}, {2, 0, 0, 0, 0xAA, 0xBB}},
        {"tinyint", -6, 'H', {0xFE}, {0xFE}},
        {"bit", -7, 'H', {0x01}, {0x01}},
    };
    for (const auto& c : cases) {
        ParameterData p;
        ASSERT_TRUE(decode(p, parameter_wire(c.order, 3, c.type, 0, c.wire_value), codec_of(c.order)))
            << c.what;
        EXPECT_EQ(p.Number(), 3) << c.what;
        EXPECT_EQ(p.SqlType(), c.type) << c.what;
        EXPECT_FALSE(p.IsNull());
        EXPECT_FALSE(p.Refused()) << c.what;
        EXPECT_EQ(server_bytes(p.Data(), p.Length()), c.held) << c.what;
        // And back out to the same client.
        EXPECT_EQ(encode(p, codec_of(c.order)), parameter_wire(c.order, 3, c.type, 0, c.wire_value))
            << c.what;
    }
}

TEST(ParameterDataWire, CharacterDataOfARoman8Client) {
    ParameterData p;
    // Decoding translates towards the server's set, 0xBB to 0xA3, the reverse of what sending a
    // column does; 'x' is the same in both.
    ASSERT_TRUE(decode(p, parameter_wire('L', 1, 1, 0, {'x', 0xBB}), roman8_codec('L')));
    EXPECT_EQ(server_bytes(p.Data(), p.Length()), (Bytes{'x', 0xA3}));
}

// Decoding still succeeds for such a value, so a true result does not mean that the value is
// usable: the caller has to ask Refused.
TEST(ParameterDataWire, UnconvertibleValuesAreKeptAsReceivedAndMarked) {
    struct Case {
        const char* what;
        int16_t type;
        Bytes value;
    };
    // Some are refused for their type alone, others for a length below what the type needs: a date
    // with 4 of 6 bytes, a timestamp with 15 of 16, a bigint with 9 of 10, a longvarbinary too
    // short for its 4-byte count.
    const Case cases[] = {
        {"numeric", 2, {1, 2, 3, 4}},        {"varbinary", -3, {1, 2}},
        {"unknown 77", 77, {1, 2, 3, 4}},    {"short date", 9, {0, 1, 0, 2}},
        {"short time", 92, {0, 1, 0, 2, 0}}, {"short timestamp", 11, Bytes(15, 1)},
        {"short bigint", -5, Bytes(9, 2)},   {"short longvarbinary", -4, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        ParameterData p;
        // The high byte first order makes a partial conversion visible: the short date must stay
        // 0, 1, 0, 2 and not turn into 1, 0, 2, 0.
        ASSERT_TRUE(decode(p, parameter_wire('H', 1, c.type, 0, c.value), codec_of('H'))) << c.what;
        EXPECT_TRUE(p.Refused()) << c.what;
        EXPECT_EQ(server_bytes(p.Data(), p.Length()), c.value) << c.what;
    }
    // A NULL or empty value is never converted, so its type is not refused.
    ParameterData empty;
    // Type 2 is the one refused above when it came with four bytes.
    ASSERT_TRUE(decode(empty, parameter_wire('H', 1, 2, 1, {}), codec_of('H')));
    EXPECT_FALSE(empty.Refused());
    EXPECT_TRUE(empty.IsNull());
    // Any non-zero null flag is NULL.
    ParameterData flagged;
    // 0x80 has its low bit clear, so a test for 1 or for the lowest bit would miss it.
    ASSERT_TRUE(decode(flagged, parameter_wire('H', 1, 4, 0x80, {}), codec_of('H')));
    EXPECT_TRUE(flagged.IsNull());
}

TEST(ValueTraces, ColumnsAndParametersDumpTheirWireBytes) {
    // The capture has to exist before the first decode, since the lines are written while elements
    // are decoded and encoded.
    vrex_test::TraceCapture trace("P2");
    ParameterData p;
    ASSERT_TRUE(decode(p, parameter_wire('H', 1, 11, 0, Bytes(16, 0)), codec_of('H')));
    ParameterData q;
    // A column of type 91 is converted as a date, yet the trace has no name for the number and
    // prints <unknown>.
    ASSERT_TRUE(decode(q, parameter_wire('H', 2, 91, 1, {}), codec_of('H')));
    FetchData d;
    const uint8_t v[] = {1, 0, 0, 0};
    d.SetDataRef(4, v, 4, false, 4);
    encode(d, codec_of('H'));
    for (const char* want : {"parameterDataElement.GetElement() #1 type=TIMESTAMP, nullFlag=0, length=16",
                             "parameterDataElement.GetElement() #2 type=<unknown>, nullFlag=1, length=0",
                             "fetchData.PutElement() column=4, nullFlag=0, length=4"})
        EXPECT_TRUE(trace.contains(want)) << want << "\n" << trace.text();
}

} // namespace
