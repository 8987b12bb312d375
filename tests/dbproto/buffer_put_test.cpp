// Building messages: every Put in both byte orders against bytes written out here, the frame
// prefix, the align rule, string limits, growth of the send area and the send latch.
#include "buffer_test_util.h"

#include "dbproto/buffer_internal.h"

#include <functional>
#include <string>

namespace {

// One Put action with the body bytes it must give in each byte order. The 4-byte frame prefix is
// not part of them.
struct PutCase {
    const char* name;
    std::function<void(Buffer*)> put;
    Bytes little, big;
};

TEST_F(BufferTest, EveryPutInBothByteOrders) {
    const PutCase cases[] = {
        {"ui8", [](Buffer* b) { Buffer_Put_ui8(b, 0xAB); }, bytes_of({0xAB}), bytes_of({0xAB})},
        {"ui16", [](Buffer* b) { Buffer_Put_ui16(b, 0x1234); }, bytes_of({0x34, 0x12}),
         bytes_of({0x12, 0x34})},
        {"i16", [](Buffer* b) { Buffer_Put_i16(b, -2); }, bytes_of({0xFE, 0xFF}), bytes_of({0xFF, 0xFE})},
        {"ui32", [](Buffer* b) { Buffer_Put_ui32(b, 0x01020304); }, bytes_of({4, 3, 2, 1}),
         bytes_of({1, 2, 3, 4})},
        {"i32", [](Buffer* b) { Buffer_Put_i32(b, -100); }, bytes_of({0x9C, 0xFF, 0xFF, 0xFF}),
         bytes_of({0xFF, 0xFF, 0xFF, 0x9C})},
        {"str", [](Buffer* b) { Buffer_Put_str(b, "AB"); }, bytes_of({3, 0, 'A', 'B', 0}),
         bytes_of({0, 3, 'A', 'B', 0})},
        {"empty str", [](Buffer* b) { Buffer_Put_str(b, ""); }, bytes_of({1, 0, 0}), bytes_of({0, 1, 0})},
        {"nzstr", [](Buffer* b) { Buffer_Put_nzstr(b, "abcdef", 3); }, bytes_of({'a', 'b', 'c'}),
         bytes_of({'a', 'b', 'c'})},
        {"obj",
         [](Buffer* b) {
             // Put_obj writes the size and hands back the reserved bytes for the caller to fill.
             // Fill them before the next Put, because a growing send area can move and leave the
             // pointer stale.
             uint8_t* p = Buffer_Put_obj(b, 3);
             ASSERT_NE(p, nullptr);
             p[0] = 'x', p[1] = 'y', p[2] = 'z';
         },
         bytes_of({3, 0, 0, 0, 'x', 'y', 'z'}), bytes_of({0, 0, 0, 3, 'x', 'y', 'z'})},
        {"empty obj", [](Buffer* b) { EXPECT_NE(Buffer_Put_obj(b, 0), nullptr); }, bytes_of({0, 0, 0, 0}),
         bytes_of({0, 0, 0, 0})},
        {"raw",
         [](Buffer* b) {
             // Raw bytes go out with no size in front, so the reader has to know the length by
             // other means.
             uint8_t* p = Buffer_Put_raw(b, 2);
             ASSERT_NE(p, nullptr);
             p[0] = 0x10, p[1] = 0x20;
         },
         bytes_of({0x10, 0x20}), bytes_of({0x10, 0x20})},
        {"sequence",
         [](Buffer* b) {
             // Values are packed with no padding: the string count starts at the odd offset 3 and
             // the ui32 at 7, 11 bytes in all. The count for "@" is 2 because it includes the NUL.
             Buffer_Put_ui16(b, 7);
             Buffer_Put_ui8(b, 1);
             Buffer_Put_str(b, "@");
             Buffer_Put_ui32(b, 0x80);
         },
         bytes_of({7, 0, 1, 2, 0, '@', 0, 0x80, 0, 0, 0}), bytes_of({0, 7, 1, 0, 2, '@', 0, 0, 0, 0, 0x80})},
    };
    for (const auto& c : cases) {
        for (int32_t order : {BUFFER_ORDER_LITTLE, BUFFER_ORDER_BIG}) {
            SCOPED_TRACE(testing::Message() << c.name << " order " << order);
            // The reset empties the body, so each case is compared from offset 0.
            Buffer_ResetSend(b());
            Buffer_SetRemoteByteOrder(b(), order);
            c.put(b());
            const Bytes& want = order == BUFFER_ORDER_LITTLE ? c.little : c.big;
            EXPECT_EQ(body(), want);
            EXPECT_EQ(Buffer_SendFailed(b()), 0);
            ASSERT_EQ(Buffer_SetLengthPrefix(b()), 0);
            // The send length includes the 4 prefix bytes, but the number stored in the prefix
            // does not. The sequence case has a prefix value of 11 and a send length of 15.
            EXPECT_EQ(Buffer_SendLength(b()), want.size() + 4);
            // The frame length is big-endian whatever the server's order.
            const uint8_t* frame = Buffer_SendData(b());
            EXPECT_EQ(Bytes(frame, frame + 4), bytes_of({0, 0, 0, static_cast<int>(want.size())}));
        }
    }
    EXPECT_EQ(trace(), "");
}

// With no Put before it, setting the prefix must itself provide an area to write into. The prefix
// then holds 0 and the frame is 4 bytes long.
TEST_F(BufferTest, EmptyMessageStillGetsItsPrefix) {
    ASSERT_EQ(Buffer_SetLengthPrefix(b()), 0);
    ASSERT_NE(Buffer_SendData(b()), nullptr);
    EXPECT_EQ(Bytes(Buffer_SendData(b()), Buffer_SendData(b()) + 4), bytes_of({0, 0, 0, 0}));
    EXPECT_EQ(Buffer_SendLength(b()), 4u);
}

// The pad is a minus body length modulo a, and the prefix is not counted. A body of 9 aligned to 8
// gives 7, where counting the prefix would give 8 - 13 % 8 = 3.
TEST_F(BufferTest, AlignPadsOneToAWholeAlignment) {
    struct {
        uint32_t body_len, a, pad;
    } cases[] = {{0, 4, 4}, {1, 4, 3}, {2, 4, 2}, {3, 4, 1}, {4, 4, 4}, {8, 4, 4},
                 {9, 4, 3}, {5, 1, 1}, {6, 2, 2}, {7, 2, 1}, {9, 8, 7}, {16, 8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.body_len << " align " << c.a);
        Buffer_ResetSend(b());
        uint8_t* p = Buffer_Put_raw(b(), c.body_len);
        if (c.body_len)
            std::fill(p, p + c.body_len, 0xEE);
        EXPECT_EQ(Buffer_Put_align(b(), c.a), c.pad);
        // The body is filled with 0xEE so that the zero pad bytes stand out from it.
        Bytes want(c.body_len, 0xEE);
        want.insert(want.end(), c.pad, 0);
        EXPECT_EQ(body(), want);
    }
    Buffer_ResetSend(b());
    EXPECT_EQ(Buffer_Put_align(b(), 0), 0u);
    EXPECT_EQ(Buffer_SendFailed(b()), -1) << "alignment 0 is refused, not divided by";
}

TEST_F(BufferTest, PutStringsAtTheirLengthLimit) {
    Buffer_SetRemoteByteOrder(b(), BUFFER_ORDER_BIG);
    std::string longest(65534, 'q');
    Buffer_Put_str(b(), longest.c_str());
    ASSERT_EQ(Buffer_SendFailed(b()), 0);
    Bytes got = body();
    // Two count bytes, 65534 characters and the NUL. The characters fill indexes 2 to 65535, which
    // leaves index 65536 for the NUL.
    ASSERT_EQ(got.size(), 2u + 65535u);
    EXPECT_EQ(got[0], 0xFF);
    EXPECT_EQ(got[1], 0xFF);
    EXPECT_EQ(got[2], 'q');
    EXPECT_EQ(got[65535], 'q');
    EXPECT_EQ(got[65536], 0);

    // One more byte cannot be counted in the u16: the request is refused rather than sent with a
    // wrapped count.
    Buffer_ResetSend(b());
    Buffer_SetContext(b(), "idb_open");
    // With its NUL this string needs a count of 65536, which would wrap to 0 in 16 bits.
    std::string too_long(65535, 'q');
    Buffer_Put_str(b(), too_long.c_str());
    Buffer_Put_ui8(b(), 1);
    EXPECT_EQ(Buffer_SendFailed(b()), -1);
    // The refused string still counts with its full size, 2 + 65536, and so does the ui8 after it.
    // The ui8 adds no second trace.
    EXPECT_EQ(Buffer_SendLength(b()), 4u + 2 + 65536 + 1);
    EXPECT_EQ(trace(), "P0: Buffer_Put_str() - string of 65535 bytes exceeds 65534 bytes\n"
                       "P0: Occurred during idb_open\n");
}

// Each character becomes one byte, so the count of 3 stays right after conversion. The plain Put
// turns 0xE9 into 0xC5, while the upper-case one gives 0xDC and turns z into Z.
TEST_F(BufferTest, StringsAreConvertedToTheServerCharset) {
    Buffer_SetLocalCharset(b(), 1);
    Buffer_SetRemoteCharset(b(), 0);
    Buffer_Put_str(b(), "\xA3\xD7");
    Buffer_Put_nzstr(b(), "\xE9", 1);
    Buffer_Put_nzstr_upc(b(), "\xE9z", 2);
    EXPECT_EQ(body(), bytes_of({3, 0, 0xBB, 0x20, 0, 0xC5, 0xDC, 'Z'}));
    EXPECT_EQ(Buffer_SendFailed(b()), 0);
}

TEST_F(BufferTest, CharsetFailuresLatchTheSendSide) {
    struct {
        const char* name;
        int local, remote;
        std::function<void(Buffer*)> put;
        // Null means that the Put must succeed. Two unset charsets let plain text through
        // unchanged, but the upper-case Put fails with the same setting.
        const char* trace;
    } cases[] = {
        {"nzstr without charsets", -1, -1, [](Buffer* b) { Buffer_Put_nzstr(b, "ab", 2); }, nullptr},
        {"nzstr_upc without charsets", -1, -1, [](Buffer* b) { Buffer_Put_nzstr_upc(b, "ab", 2); },
         "P1: Buffer_Put_nzstr_upc() - zv__charset_copy_upc() failed\nP1: Occurred during idb_find\n"},
        {"str to an unknown pair", -1, 0, [](Buffer* b) { Buffer_Put_str(b, "ab"); },
         "P1: Buffer_Put_str() - zv__charset_copy() failed\nP1: Occurred during idb_find\n"},
        {"nzstr to an unknown pair", 1, 3, [](Buffer* b) { Buffer_Put_nzstr(b, "ab", 2); },
         "P1: Buffer_Put_nzstr() - zv__charset_copy() failed\nP1: Occurred during idb_find\n"},
    };
    Buffer_SetContext(b(), "idb_find");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, the latch from the case before would make this Put fail quietly and
        // its trace would be missing.
        Buffer_ResetSend(b());
        Buffer_SetLocalCharset(b(), c.local);
        Buffer_SetRemoteCharset(b(), c.remote);
        c.put(b());
        EXPECT_EQ(Buffer_SendFailed(b()), c.trace ? -1 : 0);
        EXPECT_EQ(trace(), c.trace ? c.trace : "");
    }
}

TEST_F(BufferTest, FixedPresetAreaLatchesAndKeepsCounting) {
    uint8_t area[16]; // prefix + 12 body bytes
    // The last argument of 1 forbids growth, so the body can never exceed 12 bytes here.
    Buffer_SetSendBuf(b(), area, sizeof area, 1);
    Buffer_SetContext(b(), "idb_get");
    // Three ui32 values fill the 12 bytes exactly, which must still succeed. The fourth is the
    // first that does not fit.
    for (int i = 0; i < 3; ++i)
        Buffer_Put_ui32(b(), 0x11111111u * i);
    EXPECT_EQ(Buffer_SendData(b()), area);
    EXPECT_EQ(Buffer_SendFailed(b()), 0);
    Buffer_Put_ui32(b(), 5);
    EXPECT_EQ(Buffer_SendFailed(b()), -1);
    EXPECT_EQ(trace(), "P0: Buffer allocation failed (4 bytes, offset 12)\nP0: Occurred during idb_get\n");
    // Later Puts only count, without another trace.
    Buffer_Put_str(b(), "abc");
    // Once latched there is no room to hand out, so a caller must check the pointer before filling
    // it.
    EXPECT_EQ(Buffer_Put_raw(b(), 3), nullptr);
    EXPECT_EQ(Buffer_Put_align(b(), 4), 3u); // the length of 25 counts on
    // The counted body is 16 for four ui32 values, 6 for "abc" with count and NUL, 3 raw bytes and
    // 3 pad bytes. With the prefix that makes 32, twice what the area holds.
    EXPECT_EQ(Buffer_SendLength(b()), 4u + 16 + 6 + 3 + 3);
    // A latched message cannot be framed, so its short body does not get a prefix that would make
    // it look complete.
    EXPECT_EQ(Buffer_SetLengthPrefix(b()), -1);
    EXPECT_EQ(trace(), "");
    // The reset clears the latch and goes back to the same preset area, so the Buffer can be used
    // again.
    Buffer_ResetSend(b());
    EXPECT_EQ(Buffer_SendFailed(b()), 0);
    Buffer_Put_ui8(b(), 9);
    EXPECT_EQ(body(), bytes_of({9}));
}

// An abort latches as 1 and a failure as -1, so a caller can tell them apart, and testing for -1
// alone would miss an abort. Later Puts still count, here 4 + 2 = 6 bytes.
TEST_F(BufferTest, MarkAbortedLatchesWithOne) {
    Buffer_MarkAborted(b());
    Buffer_Put_ui16(b(), 1);
    EXPECT_EQ(Buffer_SendFailed(b()), 1);
    EXPECT_EQ(Buffer_SendLength(b()), 6u);
    EXPECT_EQ(trace(), "");
}

TEST_F(BufferTest, GrowsFromThePresetAreaAndKeepsTheBody) {
    Bytes area(16, 0xCC);
    Buffer_SetSendBuf(b(), area.data(), static_cast<uint32_t>(area.size()), 0);
    Buffer_Put_ui32(b(), 0xA1A2A3A4);
    EXPECT_EQ(Buffer_SendData(b()), area.data());
    // The body needs 4 + 2000 bytes and the preset area has 16, so the data moves to the heap and
    // the first four bytes have to be copied along.
    uint8_t* p = Buffer_Put_raw(b(), 2000);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(Buffer_SendData(b()), area.data());
    // The capacity is in 4-byte words: 501 for the 2004 body bytes, 1 for the prefix and 256
    // spare, so 758 words or 3032 bytes.
    EXPECT_EQ(b()->send_cap, (4u + 2000 + 3) / 4 + 1 + 256) << "grows to the need plus 1 KB";
    std::fill(p, p + 2000, 0x5A);
    Bytes got = body();
    ASSERT_EQ(got.size(), 2004u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), bytes_of({0xA4, 0xA3, 0xA2, 0xA1}));
    EXPECT_EQ(got.back(), 0x5A);
    // A heap area grows further by resizing.
    ASSERT_NE(Buffer_Put_raw(b(), 5000), nullptr);
    // The body is fetched again because resizing may have moved the area. The pointer p from the
    // first reservation must not be used from here on.
    got = body();
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), bytes_of({0xA4, 0xA3, 0xA2, 0xA1}));
    // The next request starts in the preset area again.
    Buffer_ResetSend(b());
    Buffer_Put_ui8(b(), 1);
    EXPECT_EQ(Buffer_SendData(b()), area.data());
}

// Allocation failures, injected through the codec's allocator.
struct FailingAllocator {
    // The allocator is global, so the member takes its copy before the body replaces any function
    // in it.
    FailingAllocator(bool alloc_fails, bool resize_fails) : saved(buffer__allocator) {
        if (alloc_fails)
            buffer__allocator.alloc = [](size_t) -> void* { return nullptr; };
        if (resize_fails)
            buffer__allocator.resize = [](void*, size_t) -> void* { return nullptr; };
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns from the test at
    // once. Otherwise the tests that follow would run with the failing allocator.
    ~FailingAllocator() { buffer__allocator = saved; }
    BufferAllocator saved;
};

TEST_F(BufferTest, FailedResizeLatchesAndForgetsTheArea) {
    ASSERT_NE(Buffer_Put_raw(b(), 100), nullptr); // a heap area
    ASSERT_EQ(trace(), "");
    {
        // Only resizing fails, and only inside this block. The Put after the reset below needs a
        // working allocator for its new area.
        FailingAllocator failing(false, true);
        EXPECT_EQ(Buffer_Put_raw(b(), 5000), nullptr);
    }
    EXPECT_EQ(Buffer_SendFailed(b()), -1);
    EXPECT_EQ(b()->send_buf, nullptr) << "the freed area must not be freed again";
    // The capacity goes to 0 together with the pointer. A capacity left behind would tell the next
    // Put that there is room at a null address.
    EXPECT_EQ(b()->send_cap, 0u);
    EXPECT_EQ(trace(), "P0: Buffer allocation failed (5000 bytes, offset 100)\n");
    Buffer_ResetSend(b()); // would be a double free with a stale pointer
    Buffer_Put_ui8(b(), 3);
    EXPECT_EQ(body(), bytes_of({3}));
}

TEST_F(BufferTest, FailedFirstAllocationLatches) {
    FailingAllocator failing(true, true);
    EXPECT_EQ(Buffer_Put_raw(b(), 8), nullptr);
    EXPECT_EQ(Buffer_SendFailed(b()), -1);
    // The 8 bytes are counted with the 4 of the prefix although no area was ever obtained.
    EXPECT_EQ(Buffer_SendLength(b()), 12u);
    EXPECT_EQ(trace(), "P0: Buffer allocation failed (8 bytes, offset 0)\n");
}

TEST_F(BufferTest, HugeReservationsFailCleanly) {
    // In 32 bits, 0xFFFFFFFF plus the 4 bytes of the object size wraps to 3. A capacity check on
    // the wrapped sum would find room for the object.
    EXPECT_EQ(Buffer_Put_obj(b(), 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(Buffer_SendFailed(b()), -1);
    EXPECT_EQ(trace(), "P0: Buffer allocation failed (4294967295 bytes, offset 0)\n");
}

} // namespace
