// A column value element used again and again, as a bulk reply's are: a copy keeps its buffer for
// every later value that fits, each value sent has exactly its own bytes, and a value sent again
// is converted for whatever client it goes to. Short copies are exact for every size.
#include <gtest/gtest.h>

#include <string>

#include "server/proto/element_data.h"
#include "server/proto/small_copy.h"
#include "support/trace_capture.h"
#include "wire_helpers.h"

namespace {

using namespace server_test;

Bytes wire_of(char order, uint16_t column, const Bytes& value) {
    return ByteWriter(order_of(order))
        .u16(column)
        .u8(0)
        .u32(static_cast<uint32_t>(value.size()))
        .raw(value)
        .bytes();
}

TEST(FetchDataReuse, ACopyKeepsItsBufferForEveryValueThatFits) {
    FetchData d;
    const std::string longest = "twelve chars";
    ASSERT_TRUE(d.SetData(3, "abc", 3, false, 12, 13));
    const uint8_t* buffer = d.Data();
    for (const std::string& value : {longest + '\0', std::string("x"), std::string("abc")}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(d.SetData(3, value.data(), static_cast<uint32_t>(value.size()), false, 12, 13));
        EXPECT_EQ(d.Data(), buffer);
        EXPECT_TRUE(d.OwnsData());
        EXPECT_EQ(encode(d, codec_of('L')), wire_of('L', 3, Bytes(value.begin(), value.end())));
    }
    // A longer value gets a buffer of its own size; a NULL frees it.
    const std::string more = longest + longest;
    ASSERT_TRUE(d.SetData(3, more.data(), static_cast<uint32_t>(more.size()), false, 12, 13));
    EXPECT_EQ(encode(d, codec_of('L')), wire_of('L', 3, Bytes(more.begin(), more.end())));
    ASSERT_TRUE(d.SetData(3, nullptr, 0, true, 12, 13));
    EXPECT_FALSE(d.OwnsData());
    EXPECT_EQ(encode(d, codec_of('L')), ByteWriter().u16(3).u8(1).u32(0).bytes());
    // An empty value owns nothing and sends no bytes.
    ASSERT_TRUE(d.SetData(3, "", 0, false, 12));
    EXPECT_EQ(encode(d, codec_of('H')), wire_of('H', 3, {}));
}

TEST(FetchDataReuse, AValueSentAgainIsConvertedForEachClient) {
    struct Step {
        int32_t type;
        Bytes value; // as the server holds it
        char order;
        bool roman8;
        Bytes sent; // the value bytes on the wire
    };
    const Bytes one = {0x04, 0x03, 0x02, 0x01};
    const Bytes two = {0x08, 0x07, 0x06, 0x05};
    const Bytes date = {0xE8, 0x07, 0x02, 0x00, 0x1D, 0x00};
    const Step steps[] = {
        {4, one, 'L', false, one},
        {4, two, 'L', false, two}, // the type is known now
        {4, two, 'H', false, {0x05, 0x06, 0x07, 0x08}},
        {4, one, 'L', false, one},
        {91, date, 'L', false, date}, // another type
        {91, date, 'H', false, {0x07, 0xE8, 0x00, 0x02, 0x00, 0x1D}},
        {12, {'A', 0xA3}, 'L', true, {'A', 0xBB}}, // the client's characters
        {12, {'A', 0xA3}, 'L', false, {'A', 0xA3}},
        {12, {'A', 0xA3}, 'L', true, {'A', 0xBB}},
    };
    FetchData d;
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        ASSERT_TRUE(d.SetData(5, s.value.data(), static_cast<uint32_t>(s.value.size()), false, s.type));
        const ClientCodec codec = s.roman8 ? roman8_codec(s.order) : codec_of(s.order);
        EXPECT_EQ(encode(d, codec), wire_of(s.order, 5, s.sent));
        EXPECT_EQ(Bytes(d.Data(), d.Data() + d.Length()), s.value); // the element's own value stays
    }
}

TEST(FetchDataReuse, EveryValueSentAgainIsTraced) {
    FetchData d;
    const Bytes one = {1, 0, 0, 0};
    ASSERT_TRUE(d.SetData(1, one.data(), 4, false, 4));
    encode(d, codec_of('L'));
    vrex_test::TraceCapture trace("P9");
    EXPECT_EQ(encode(d, codec_of('L')), wire_of('L', 1, one));
    EXPECT_EQ(encode(d, codec_of('L')), wire_of('L', 1, one));
    int lines = 0;
    for (const std::string& line : trace.lines())
        lines += line.find("PutElement() column=1") != std::string::npos;
    EXPECT_EQ(lines, 2);
}

TEST(SmallCopy, CopiesExactlyTheBytesAskedForAtEverySize) {
    for (size_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE(n);
        Bytes source(n);
        for (size_t i = 0; i < n; ++i)
            source[i] = static_cast<uint8_t>(i + 1);
        Bytes target(n + 2, 0xEE);
        SmallCopy(target.data() + 1, source.data(), n);
        EXPECT_EQ(target.front(), 0xEE);
        EXPECT_EQ(Bytes(target.begin() + 1, target.end() - 1), source);
        EXPECT_EQ(target.back(), 0xEE);
    }
}

} // namespace
