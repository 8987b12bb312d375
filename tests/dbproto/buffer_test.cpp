// Buffer set-up and state: a new Buffer, preset and heap receive areas, and the in-place
// conversions of item values (byte order and charset).
#include "buffer_test_util.h"

#include "dbproto/buffer_internal.h"

#include <functional>
#include <string>

namespace {

// The byte orders are written as 1234 for little-endian and 4321 for big-endian. A charset of -1
// means not set, and with both unset plain text passes unconverted.
TEST_F(BufferTest, NewBufferState) {
    EXPECT_EQ(b()->local_charset, -1);
    EXPECT_EQ(b()->remote_charset, -1);
    EXPECT_EQ(b()->local_byte_order, 1234);
    EXPECT_EQ(b()->remote_byte_order, 1234);
    EXPECT_EQ(b()->send_buf, nullptr);
    EXPECT_EQ(b()->recv_buf, nullptr);
    EXPECT_EQ(Buffer_SendFailed(b()), 0);
    EXPECT_EQ(Buffer_RecvFailed(b()), 0);
    Buffer_Free(nullptr); // harmless
}

TEST_F(BufferTest, ReceiveAreaPresetHeapAndFixed) {
    Bytes area(32);
    Buffer_SetRecvBuf(b(), area.data(), 32, 0);
    // n rounded up to a multiple of 4 must fit the preset area.
    EXPECT_EQ(Buffer_AllocRecv(b(), 29), area.data());
    EXPECT_EQ(Buffer_AllocRecv(b(), 32), area.data());
    uint8_t* heap = Buffer_AllocRecv(b(), 33);
    ASSERT_NE(heap, nullptr);
    EXPECT_NE(heap, area.data());
    heap[35] = 1; // the heap area holds the rounded size (ASan checks)
    // The size keeps the 33 asked for, not the rounded 36, so the Gets stop at the real end of the
    // reply.
    EXPECT_EQ(b()->recv_size, 33u);
    EXPECT_EQ(b()->recv_offset, 0u);
    Buffer_FreeRecv(b());
    EXPECT_EQ(b()->recv_buf, nullptr);
    EXPECT_EQ(b()->recv_size, 0u);

    Buffer_SetRecvBuf(b(), area.data(), 32, 1);
    EXPECT_EQ(Buffer_AllocRecv(b(), 33), nullptr) << "fixed: never a heap area";
    // Adding 3 to round up would wrap 0xFFFFFFFF to 2 and then give 0, which fits any area.
    EXPECT_EQ(Buffer_AllocRecv(b(), 0xFFFFFFFFu), nullptr) << "rounding must not wrap to a small size";
    EXPECT_EQ(Buffer_AllocRecv(b(), 4), area.data());

    // A heap area still in use is not leaked by the next reply (LeakSanitizer checks).
    Buffer_SetRecvBuf(b(), nullptr, 0, 0);
    ASSERT_NE(Buffer_AllocRecv(b(), 100), nullptr);
    ASSERT_NE(Buffer_AllocRecv(b(), 200), nullptr);
}

TEST_F(BufferTest, ReceiveAllocationFailure) {
    BufferAllocator saved = buffer__allocator;
    buffer__allocator.alloc = [](size_t) -> void* { return nullptr; };
    EXPECT_EQ(Buffer_AllocRecv(b(), 16), nullptr);
    // The allocator is global and is put back by hand. Keep ASSERTs out of the lines above, since
    // a failing one would return before this.
    buffer__allocator = saved;
    uint8_t v = 1;
    EXPECT_EQ(Buffer_Get_ui8(b(), &v), -1) << "nothing to read without an area";
}

// One area serves both directions, so the request must be sent before the receive area is taken.
// Reply bytes written there replace the request.
TEST_F(BufferTest, SharedPresetAreaServesRequestThenReply) {
    Bytes area(64);
    Buffer_SetSendBuf(b(), area.data(), 64, 0);
    Buffer_SetRecvBuf(b(), area.data(), 64, 0);
    Buffer_Put_ui32(b(), 1);
    ASSERT_EQ(Buffer_SetLengthPrefix(b()), 0);
    EXPECT_EQ(Buffer_SendData(b()), area.data());
    EXPECT_EQ(Buffer_AllocRecv(b(), 8), area.data());
    Buffer_ResetSend(b());
    Buffer_FreeRecv(b()); // neither frees the caller's area
}

// The length of the input is the width of the number, here 1, 2, 4 or 8 bytes.
struct NumberCase {
    int32_t local, remote;
    Bytes in, out;
};

// Only a difference between the two orders matters, so 4321 on both sides changes nothing. A
// single byte reads the same either way.
TEST_F(BufferTest, NumbersReversedOnlyWhenOrdersDiffer) {
    const NumberCase cases[] = {
        {1234, 1234, bytes_of({1, 2, 3, 4, 5, 6, 7, 8}), bytes_of({1, 2, 3, 4, 5, 6, 7, 8})},
        {4321, 4321, bytes_of({1, 2, 3, 4}), bytes_of({1, 2, 3, 4})},
        {4321, 1234, bytes_of({1, 2, 3, 4, 5, 6, 7, 8}), bytes_of({8, 7, 6, 5, 4, 3, 2, 1})},
        {1234, 4321, bytes_of({1, 2}), bytes_of({2, 1})},
        {1234, 4321, bytes_of({9}), bytes_of({9})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local << "/" << c.remote << " n=" << c.in.size());
        Buffer_SetLocalByteOrder(b(), c.local);
        Buffer_SetRemoteByteOrder(b(), c.remote);
        Bytes copy(c.in.size());
        Buffer_CopyNumber(b(), copy.data(), c.in.data(), static_cast<uint32_t>(c.in.size()));
        EXPECT_EQ(copy, c.out);
        // Swapping works in place, so it gets its own copy. It must give the same bytes as
        // Buffer_CopyNumber, which writes to a separate target.
        Bytes swapped = c.in;
        Buffer_SwapBytes(b(), swapped.data(), static_cast<uint32_t>(swapped.size()));
        EXPECT_EQ(swapped, c.out);
    }
    Buffer_SetLocalByteOrder(b(), 1234);
    Buffer_SetRemoteByteOrder(b(), 4321);
    uint32_t v = 0x11223344;
    Buffer_Fix_ui32(b(), &v);
    EXPECT_EQ(v, 0x44332211u);
    Buffer_SetRemoteByteOrder(b(), 1234);
    // The orders are equal now, so the value stays as the first call left it.
    Buffer_Fix_ui32(b(), &v);
    EXPECT_EQ(v, 0x44332211u);
}

// One in-place conversion with the charsets it runs under. The trace text is empty where the
// conversion must succeed.
struct MapCase {
    const char* name;
    int local, remote;
    std::function<int(Buffer*, void*, uint32_t)> map;
    std::string in, out; // out empty: the conversion fails
    const char* trace;
};

TEST_F(BufferTest, MapsConvertValuesInPlaceAndOnlyTraceFailures) {
    const MapCase cases[] = {
        {"local to remote", 1, 0, Buffer_MapLocalCharset, "\xA3\xE9", "\xBB\xC5", ""},
        {"local to remote, upper", 1, 0, Buffer_MapLocalCharsetUpc, "\xE9z", "\xDCZ", ""},
        {"remote to local", 1, 0, Buffer_MapRemoteCharset, "\xBB\xAF", "\xA3\xA3", ""},
        {"no charsets", -1, -1, Buffer_MapLocalCharset, "ab", "ab", ""},
        {"upper without charsets", -1, -1, Buffer_MapLocalCharsetUpc, "ab", "",
         "P1: Buffer_MapLocalCharsetUpc() - zv__charset_map() failed\nP1: Occurred during idb_put\n"},
        {"unknown pair", 1, -1, Buffer_MapLocalCharset, "ab", "",
         "P1: Buffer_MapLocalCharset() - zv__charset_map() failed\nP1: Occurred during idb_put\n"},
        {"unknown pair back", 1, -1, Buffer_MapRemoteCharset, "ab", "",
         "P1: Buffer_MapRemoteCharset() - zv__charset_map() failed\nP1: Occurred during idb_put\n"},
    };
    Buffer_SetContext(b(), "idb_put");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer_SetLocalCharset(b(), c.local);
        Buffer_SetRemoteCharset(b(), c.remote);
        std::string area = c.in;
        // The length is the characters alone, without a NUL, as for item values that carry their
        // size separately.
        int rc = c.map(b(), area.data(), static_cast<uint32_t>(area.size()));
        EXPECT_EQ(rc, c.out.empty() ? -1 : 0);
        if (!c.out.empty()) {
            EXPECT_EQ(area, c.out);
        }
        EXPECT_EQ(trace(), c.trace);
        // The failure shows only in the return value and the trace, so a caller must check the
        // result. A charset failure in Buffer_Put_str, by contrast, latches the send side.
        EXPECT_EQ(Buffer_SendFailed(b()), 0) << "the maps leave the latches alone";
        EXPECT_EQ(Buffer_RecvFailed(b()), 0);
    }
}

} // namespace
