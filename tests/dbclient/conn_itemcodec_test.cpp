// The item codec: each IMAGE item type packed into exact wire bytes (written out here) under both
// server byte orders, both caller byte orders and both charsets, then unpacked back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/gdebug.h"
#include "dbclient/conn/itemcodec.h"
#include "dbclient/control/settings.h"
#include "dbclient/open/context.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each case is checked in both directions: value must pack into wire, and wire must unpack into
// back. The two results are listed separately because packing can lose information, as the
// upper-casing of a U item does. The element length is not a field; the test takes it from
// value.size().
struct ItemCase {
    const char* name;
    char type;
    Bytes value; // the caller's bytes
    int flags;
    int32_t server_order;
    int32_t caller_order; // integer order for I/K, IEEE order for E
    int32_t local_cs, remote_cs;
    // These bytes shift the offset at which the item starts, since the align padding depends on
    // that offset. They are not part of wire.
    uint32_t pre_pad; // body bytes before the item (for the align rule)
    Bytes wire;       // bytes after the pre-pad
    Bytes back;       // what unpacking the wire bytes gives the caller
};

class ItemCodecTest : public ::testing::TestWithParam<ItemCase> {
  protected:
    void SetUp() override {
        // idb__settings() is state shared with other tests, so the copy is taken before anything
        // can fail. TearDown runs even when an assertion stops SetUp, and it then restores valid
        // values.
        saved_ = idb__settings();
        b_.reset(Buffer_New());
        ASSERT_TRUE(b_);
        const ItemCase& c = GetParam();
        idb__settings().int_byteorder = c.caller_order;
        idb__settings().ieee_byteorder = c.caller_order;
        Buffer_SetLocalCharset(b_.get(), c.local_cs);
        Buffer_SetRemoteCharset(b_.get(), c.remote_cs);
        Buffer_SetRemoteByteOrder(b_.get(), c.server_order);
    }
    void TearDown() override { idb__settings() = saved_; }

    BufferPtr b_;
    idb_settings saved_;
};

// The unpacking half reads the table's wire bytes, not the bytes just packed. A mistake made alike
// in both directions therefore cannot cancel itself out.
TEST_P(ItemCodecTest, PackAndUnpack) {
    const ItemCase& c = GetParam();
    const uint32_t len = static_cast<uint32_t>(c.value.size());
    Buffer_ResetSend(b_.get());
    for (uint32_t i = 0; i < c.pre_pad; ++i)
        Buffer_Put_ui8(b_.get(), 0xEE);
    pack_item_v0_2(b_.get(), c.value.data(), len, c.type, c.flags);
    // Packing errors are read from the buffer's send state, so this check must come before the
    // bytes are compared.
    ASSERT_EQ(Buffer_SendFailed(b_.get()), 0);
    ASSERT_EQ(Buffer_SetLengthPrefix(b_.get()), 0);
    // The first 4 bytes are the length prefix and the next pre_pad bytes are the filler; what
    // remains is the item alone.
    Bytes sent(Buffer_SendData(b_.get()) + 4 + c.pre_pad,
               Buffer_SendData(b_.get()) + Buffer_SendLength(b_.get()));
    EXPECT_EQ(sent, c.wire);

    // The receive area holds the body without the length prefix, so only the filler precedes the
    // item here.
    Bytes body(c.pre_pad, 0xEE);
    body.insert(body.end(), c.wire.begin(), c.wire.end());
    uint8_t* area = Buffer_AllocRecv(b_.get(), static_cast<uint32_t>(body.size()));
    ASSERT_NE(area, nullptr);
    std::memcpy(area, body.data(), body.size());
    const uint8_t* skip = nullptr;
    // Reading past the filler puts the item at the same offset as when it was packed, so the align
    // rule skips the same number of bytes.
    if (c.pre_pad) {
        ASSERT_EQ(Buffer_Get_raw(b_.get(), &skip, c.pre_pad), 0);
    }
    // The 0x55 fill makes any byte that unpacking leaves unwritten show up in the comparison.
    Bytes out(len, 0x55);
    ASSERT_EQ(unpack_item_v0_2(b_.get(), out.data(), len, c.type, c.flags), 0);
    EXPECT_EQ(out, c.back);
}

// Four different bytes, so that a swap, or a missing one, always changes the result.
const Bytes kInt = {0x01, 0x02, 0x03, 0x04};
const Bytes kIntSwapped = {0x04, 0x03, 0x02, 0x01};

// Align padding is 4 - offset % 4, so it is 1 to 4 bytes and never none. With 5 bytes before the
// item it adds 3 zeros, then the length word 2, then the data; with 4 bytes before it, it still
// adds 4 zeros. The U case turns 0xe9 into 0xc9 and then 0xdc in Roman-8, and unpacking gives
// 0xc9, not the original 0xe9. Charset 1 is ISO 8859-1 and 0 is Roman-8. The P case sets differing
// charsets and orders to show that neither touches its bytes.
INSTANTIATE_TEST_SUITE_P(
    Types, ItemCodecTest,
    ::testing::Values(
        ItemCase{"IntSameOrder", 'I', kInt, 0, 1234, 1234, -1, -1, 0, kInt, kInt},
        ItemCase{"IntToBigEndianServer", 'I', kInt, 0, 4321, 1234, -1, -1, 0, kIntSwapped, kInt},
        ItemCase{"BigEndianCallerBigServer", 'K', kInt, 0, 4321, 4321, -1, -1, 0, kInt, kInt},
        ItemCase{"IeeeBigCallerLittleServer",
                 'E',
                 {1, 2, 3, 4, 5, 6, 7, 8},
                 0,
                 1234,
                 4321,
                 -1,
                 -1,
                 0,
                 {8, 7, 6, 5, 4, 3, 2, 1},
                 {1, 2, 3, 4, 5, 6, 7, 8}},
        ItemCase{"RawBytesNeverSwapped", 'B', kInt, 0, 4321, 1234, -1, -1, 0, kInt, kInt},
        ItemCase{"PackedDecimalRaw", 'P', {0x12, 0x3c}, 0, 4321, 1234, 1, 0, 0, {0x12, 0x3c}, {0x12, 0x3c}},
        ItemCase{"XConvertedToRoman8", 'X', {'a', 0xa3}, 0, 1234, 1234, 1, 0, 0, {'a', 0xbb}, {'a', 0xa3}},
        ItemCase{
            "UUpperCasedThenConverted", 'U', {'a', 0xe9}, 0, 1234, 1234, 1, 0, 0, {'A', 0xdc}, {'A', 0xc9}},
        ItemCase{"LengthWordInServerOrder",
                 'X',
                 {'a', 'b'},
                 IDB_ITEM_LENGTH,
                 4321,
                 1234,
                 -1,
                 -1,
                 0,
                 {0, 0, 0, 2, 'a', 'b'},
                 {'a', 'b'}},
        ItemCase{"AlignedLengthWord",
                 'I',
                 {9, 0},
                 IDB_ITEM_LENGTH | IDB_ITEM_ALIGN,
                 1234,
                 1234,
                 -1,
                 -1,
                 5,
                 {0, 0, 0, 2, 0, 0, 0, 9, 0},
                 {9, 0}},
        ItemCase{"AlignAddsWholeWord",
                 'B',
                 {7},
                 IDB_ITEM_LENGTH | IDB_ITEM_ALIGN,
                 1234,
                 1234,
                 -1,
                 -1,
                 4,
                 {0, 0, 0, 0, 1, 0, 0, 0, 7},
                 {7}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only 2 bytes are received where a number needs 4. The destination must end up zeroed, so that a
// caller who ignores the result does not go on with stale bytes.
TEST(ItemCodecFailTest, MissingNumberZeroesDestinationAndTraces) {
    BufferPtr b(Buffer_New());
    ASSERT_NE(Buffer_AllocRecv(b.get(), 2), nullptr);
    std::FILE* trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    gdebug_set_output_ex(trace, 1);
    gdebug_set_flags_ex("P0", 0);
    uint8_t dest[4] = {9, 9, 9, 9};
    EXPECT_EQ(idb__unpack_number(b.get(), dest, 4, 1234), -1);
    EXPECT_EQ(Buffer_RecvFailed(b.get()), -1);
    // Tracing is detached from the temporary file before the file is read and closed, so that
    // later trace output cannot reach a closed stream.
    gdebug_set_output_ex(nullptr, 1);
    // With parentheses, Bytes(4, 0) means four zero bytes; braces would give the two bytes 4 and
    // 0.
    EXPECT_EQ(Bytes(dest, dest + 4), Bytes(4, 0));
    std::rewind(trace);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, trace), nullptr);
    EXPECT_STREQ(line, "P0: Unable to decode message. Expected Number at offset 0\n");
    std::fclose(trace);
}

// The length word says 3 but the caller's element has room for 2. The item must be refused, not
// cut short, and the buffer must record the failure.
TEST(ItemCodecFailTest, LengthWordMustMatchElementLength) {
    BufferPtr b(Buffer_New());
    const Bytes body = {0, 0, 0, 3, 'a', 'b', 'c'};
    uint8_t* area = Buffer_AllocRecv(b.get(), static_cast<uint32_t>(body.size()));
    ASSERT_NE(area, nullptr);
    std::memcpy(area, body.data(), body.size());
    // Order 4321 makes the bytes 0, 0, 0, 3 read as the length 3.
    Buffer_SetRemoteByteOrder(b.get(), 4321);
    char dest[2] = {};
    EXPECT_EQ(unpack_item_v0_2(b.get(), dest, 2, 'X', IDB_ITEM_LENGTH), -1);
    EXPECT_NE(Buffer_RecvFailed(b.get()), 0);
}

// The context reaches the codec through function pointers, so comparing addresses is enough and no
// connection is needed.
TEST(ItemCodecFailTest, CodecIsInstalledOnContext) {
    idb_context ctx;
    idb__set_item_codec(&ctx);
    EXPECT_EQ(ctx.pack_item, &pack_item_v0_2);
    EXPECT_EQ(ctx.unpack_item, &unpack_item_v0_2);
    EXPECT_EQ(ctx.pack_number, &idb__pack_number);
    EXPECT_EQ(ctx.unpack_number, &idb__unpack_number);
}

} // namespace
