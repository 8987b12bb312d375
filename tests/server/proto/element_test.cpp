// The simple element families: bytes in both byte orders, character translation, the long string
// form, vectors, and the trace output with its silent elements.
#include <gtest/gtest.h>

#include <string>

#include "server/proto/element_types.h"
#include "support/trace_capture.h"
#include "wire_helpers.h"

namespace {

using namespace server_test;

// Encodes e (holding its value) and decodes the bytes into fresh, for both orders.
template <class E, class V> void round_trip(V value, const Bytes& high, const Bytes& low) {
    // The caller spells out both byte sequences, so an error made alike in encoding and decoding
    // cannot cancel itself out.
    for (char order : {'H', 'L'}) {
        E e;
        e.value = value;
        EXPECT_EQ(encode(e, codec_of(order)), order == 'H' ? high : low) << e.Name("") << " " << order;
        E back;
        size_t used = 0;
        ASSERT_TRUE(decode(back, order == 'H' ? high : low, codec_of(order), &used)) << e.Name("");
        // Both sequences have the same size, so high.size() serves for either order. A decoder
        // that reads too little or too much would misplace the next element of a message.
        EXPECT_EQ(used, high.size());
        EXPECT_EQ(back.value, value) << e.Name("") << " " << order;
    }
}

TEST(Elements, NumbersInBothByteOrders) {
    round_trip<StatementId>(0x01020304u, {0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01});
    round_trip<StatementId>(5u, {0, 0, 0, 5}, {5, 0, 0, 0});
    // All bits set reads the same in both orders; what counts here is that the value comes back as
    // 4294967295 and not as -1.
    round_trip<RowNumberElement>(0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF});
    // In two's complement -2 is 0xFFFFFFFE, so the odd byte FE moves from the end to the front.
    round_trip<NumberOfRowsElement>(-2, {0xFF, 0xFF, 0xFF, 0xFE}, {0xFE, 0xFF, 0xFF, 0xFF});
    // The second template argument makes V an int16_t; from the literal alone it would be deduced
    // as int.
    round_trip<ColumnNumberElement, int16_t>(0x0102, {0x01, 0x02}, {0x02, 0x01});
    round_trip<ScaleElement, int16_t>(-32768, {0x80, 0x00}, {0x00, 0x80});
    round_trip<UpdatableElement, int16_t>(1, {0x00, 0x01}, {0x01, 0x00});
    round_trip<ReturnCodeElement>(-1, {0xFF, 0xFF}, {0xFF, 0xFF});
    round_trip<ReturnCodeElement>(100, {0x00, 0x64}, {0x64, 0x00});
    round_trip<TypeElement>(-5, {0xFF, 0xFB}, {0xFB, 0xFF});
}

TEST(Elements, SixteenBitValuesAreSignExtended) {
    AccessModeElement mode;
    ASSERT_TRUE(decode(mode, {0xFF, 0xFF}, codec_of('H')));
    // The two bytes FF FF must widen to -1. Without sign extension the wider value would be 65535.
    EXPECT_EQ(mode.value, -1);
    ColumnNumberElement column;
    ASSERT_TRUE(decode(column, {0x80, 0x00}, codec_of('H')));
    EXPECT_EQ(column.value, -32768);
    // An enumerated value beyond 16 bits sends its low 16 bits.
    ConcurrencyValueElement c;
    c.value = 0x12345;
    // 0x12345 loses its leading 1 and leaves 0x2345. Encoding does not report the loss, so the
    // value has to be in range before it is sent.
    EXPECT_EQ(encode(c, codec_of('H')), (Bytes{0x23, 0x45}));
}

// The size depends on the kind of element and not on its value, so elements without a value set
// are enough.
TEST(Elements, EveryFamilyHasItsSize) {
    AccessModeElement e16;
    UpdatableElement b16;
    LineNumber s16;
    NumberOfRowsElement s32;
    MaxRowsElement u32;
    EXPECT_EQ(e16.ElementSize(), 2u);
    EXPECT_EQ(b16.ElementSize(), 2u);
    EXPECT_EQ(s16.ElementSize(), 2u);
    EXPECT_EQ(s32.ElementSize(), 4u);
    EXPECT_EQ(u32.ElementSize(), 4u);
}

TEST(Elements, StringsCarryTheirLengthInTheClientsOrder) {
    TableName t;
    t.value = "T1";
    // Only the length is swapped between the two orders; the characters 54 31 keep their places.
    EXPECT_EQ(encode(t, codec_of('L')), (Bytes{0x02, 0x00, 0x54, 0x31}));
    EXPECT_EQ(encode(t, codec_of('H')), (Bytes{0x00, 0x02, 0x54, 0x31}));
    TableName empty;
    EXPECT_EQ(encode(empty, codec_of('H')), (Bytes{0x00, 0x00}));
    TableName back;
    // The old text is there to show that a received length of 0 clears the value instead of
    // leaving it as it was.
    back.value = "old";
    ASSERT_TRUE(decode(back, {0x00, 0x00}, codec_of('H')));
    EXPECT_TRUE(back.value.IsEmpty());
    ASSERT_TRUE(decode(back, {0x00, 0x02, 0x54, 0x31}, codec_of('H')));
    EXPECT_TRUE(back.value == "T1");
}

TEST(Elements, LongStringsUseTheThirtyTwoBitLength) {
    struct Case {
        uint32_t length;
        size_t header;
    };
    // The short form has a 16-bit length, but 65535 is 0xFFFF, the mark of the long form. So 65534
    // is the longest string with a 2-byte header, and from 65535 on the header takes 2 + 4 = 6
    // bytes.
    for (const Case& c : {Case{65534, 2}, Case{65535, 6}, Case{70000, 6}}) {
        for (char order : {'H', 'L'}) {
            const std::string text(c.length, 'q');
            StatementElement s;
            // The value is assigned from a C string, which ends at the first zero byte; the text
            // of 'q' characters has none, so its full length arrives.
            s.value = text.c_str();
            ByteWriter w(order_of(order));
            if (c.header == 2)
                w.u16(static_cast<uint16_t>(c.length));
            else
                w.u16(0xFFFF).u32(c.length);
            w.text(text);
            // The header counts towards the size: 65534 + 2 = 65536, but 65535 + 6 = 65541, so one
            // more character adds five bytes.
            ASSERT_EQ(s.ElementSize(), c.length + c.header);
            EXPECT_EQ(encode(s, codec_of(order)), w.bytes()) << c.length << " " << order;
            StatementElement back;
            size_t used = 0;
            ASSERT_TRUE(decode(back, w.bytes(), codec_of(order), &used));
            EXPECT_EQ(used, w.size());
            EXPECT_EQ(back.value.Length(), c.length);
            EXPECT_TRUE(back.value == text.c_str());
        }
    }
}

TEST(Elements, ReceivedFFFFIsNeverALengthOfItsOwn) {
    ColumnName c;
    // A sender may use the long form for a short string too. The real length of 3 follows the
    // mark, and 2 + 4 + 3 = 9 bytes are used.
    Bytes body = ByteWriter(ByteOrder::Big).u16(0xFFFF).u32(3).text("abc").bytes();
    size_t used = 0;
    ASSERT_TRUE(decode(c, body, codec_of('H'), &used));
    EXPECT_EQ(used, 9u);
    EXPECT_TRUE(c.value == "abc");
}

TEST(Elements, CharacterDataOfARoman8ClientIsTranslated) {
    // ISO 0xA3 (pound) is Roman-8 0xBB; ISO 0xE9 (e acute) is Roman-8 0xC5.
    for (char order : {'H', 'L'}) {
        ColumnName c;
        // A hex escape runs on for as long as hex digits follow. The x is not one, so it ends the
        // escape; a letter from a to f in its place would become part of the number.
        c.value = "\xA3\xE9x";
        const Bytes wire = ByteWriter(order_of(order)).u16(3).raw({0xBB, 0xC5, 'x'}).bytes();
        // Translation replaces byte for byte, so the length of 3 holds on both sides. It is done
        // on the outgoing bytes, which lets one element be sent to clients with different
        // character sets.
        EXPECT_EQ(encode(c, roman8_codec(order)), wire);
        EXPECT_TRUE(c.value == "\xA3\xE9x") << "encoding leaves the element's value";
        ColumnName back;
        ASSERT_TRUE(decode(back, wire, roman8_codec(order)));
        EXPECT_TRUE(back.value == "\xA3\xE9x");
    }
}

TEST(Elements, VectorsCountThenNumbers) {
    for (char order : {'H', 'L'}) {
        ColumnNumberVectorElement v;
        const int16_t numbers[] = {3, 1, 2};
        ASSERT_TRUE(v.Set(numbers, 3));
        // The count is a number of elements, not of bytes: 3 stands before 6 bytes of numbers.
        const Bytes wire = ByteWriter(order_of(order)).u16(3).i16(3).i16(1).i16(2).bytes();
        EXPECT_EQ(encode(v, codec_of(order)), wire);
        ColumnNumberVectorElement back;
        ASSERT_TRUE(decode(back, wire, codec_of(order)));
        ASSERT_EQ(back.NumElements(), 3);
        EXPECT_EQ(back[0], 3);
        EXPECT_EQ(back[1], 1);
        EXPECT_EQ(back[2], 2);
        // Decoding again replaces the numbers; count 0 holds none.
        ASSERT_TRUE(decode(back, {0x00, 0x00}, codec_of(order)));
        EXPECT_EQ(back.NumElements(), 0);
        EXPECT_EQ(encode(back, codec_of(order)), (Bytes{0x00, 0x00}));
    }
    ColumnNumberVectorElement negative;
    // One number follows, and FF FE is read as a signed 16-bit value.
    ASSERT_TRUE(decode(negative, {0x00, 0x01, 0xFF, 0xFE}, codec_of('H')));
    EXPECT_EQ(negative[0], -2);
}

TEST(ElementTraces, NamesAndValuesAtLevelTwo) {
    vrex_test::TraceCapture trace("P2");
    AccessModeElement mode;
    ASSERT_TRUE(decode(mode, {0x00, 0x01}, codec_of('H')));
    FreeOptionElement unknown;
    // Decoding accepts a number that has no name. The trace shows it as <unknown>, and checking
    // the value is left to whoever uses it.
    ASSERT_TRUE(decode(unknown, {0x00, 0x09}, codec_of('H')));
    ErrorCodeElement code;
    code.value = -1234;
    encode(code, codec_of('L'));
    StatementId id;
    // This is above 2147483647, the largest signed 32-bit number; printed as signed it would
    // appear as -294967296.
    id.value = 4000000000u;
    encode(id, codec_of('L'));
    NumberOfRowsElement rows;
    rows.value = -3;
    encode(rows, codec_of('L'));
    TypeElement type;
    type.value = 11;
    encode(type, codec_of('L'));
    TableName table;
    table.value = "ORDERS";
    encode(table, codec_of('L'));
    ColumnNumberVectorElement empty;
    ASSERT_TRUE(decode(empty, {0, 0}, codec_of('L')));
    ColumnNumberVectorElement columns;
    // The count 1 and the number 7, low byte first. The trace speaks of 2 bytes because it counts
    // the numbers without the count in front of them.
    ASSERT_TRUE(decode(columns, {1, 0, 7, 0}, codec_of('L')));
    for (const char* want : {"accessMode.GetElement()=MODE_READ_ONLY", "freeOption.GetElement()=<unknown>",
                             "errorCode.PutElement()=-1234", "statementId.PutElement()=4000000000",
                             "numberOfRows.PutElement()=-3", "sqlDataType.PutElement()=TIMESTAMP",
                             "tableName.PutElement(): 6 bytes", "columnNumberVector.GetElement()",
                             "columnNumberVector.GetElement(): buffer contains 2 bytes of data"})
        EXPECT_TRUE(trace.contains(want)) << want << "\n" << trace.text();
    // Besides the byte count, the trace holds the characters of the string themselves. This is why
    // elements with secret content must be silent.
    EXPECT_TRUE(trace.contains("ORDERS"));
}

TEST(ElementTraces, NothingBelowLevelTwo) {
    vrex_test::TraceCapture trace("P1");
    AccessModeElement mode;
    ASSERT_TRUE(decode(mode, {0x00, 0x01}, codec_of('H')));
    TableName table;
    table.value = "ORDERS";
    encode(table, codec_of('L'));
    EXPECT_EQ(trace.text(), "");
}

TEST(ElementTraces, PasswordsAndPropertyValuesNeverTrace) {
    // Higher levels and the form with a star are tried as well, so that no more detailed setting
    // brings the values out.
    for (const char* flags : {"P2", "P3", "P9", "*3"}) {
        vrex_test::TraceCapture trace(flags);
        Password p;
        PropValue v;
        const Bytes wire = {0x00, 0x06, 's', 'e', 'c', 'r', 'e', 't'};
        ASSERT_TRUE(decode(p, wire, codec_of('H')));
        ASSERT_TRUE(decode(v, wire, codec_of('H')));
        // Silence concerns the trace alone: the value is still decoded and sent byte for byte.
        EXPECT_EQ(encode(p, codec_of('H')), wire);
        EXPECT_EQ(encode(v, codec_of('H')), wire);
        EXPECT_FALSE(p.IsTraceable());
        EXPECT_FALSE(v.IsTraceable());
        EXPECT_EQ(trace.text(), "") << flags;
    }
    // Being silent belongs to the element's type and not to strings as such, so a new element with
    // secret content has to be made untraceable itself.
    UserName u;
    EXPECT_TRUE(u.IsTraceable());
}

TEST(ElementTraces, NameAppendsTheSuffixInOneBuffer) {
    StatementId id;
    EXPECT_STREQ(id.Name(".x"), "statementId.x");
    ReturnCodeElement rc;
    // An empty suffix gives the bare name, which is what the failure messages of round_trip print.
    EXPECT_STREQ(rc.Name(""), "returnCode");
    // ValueName is static, so a value can be named without an element. A number it does not know
    // gives a fixed text and not a null pointer, so the result can be printed as it is.
    EXPECT_STREQ(ReturnCodeElement::ValueName(-2), "INVALID_HANDLE");
    EXPECT_STREQ(ConcurrencyValueElement::ValueName(3), "<unknown>");
}

} // namespace
