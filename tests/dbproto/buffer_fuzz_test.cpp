// Bounded fuzz loops over the Get operations: random replies read with random operations, and a
// valid reply truncated at every length. Nothing may read outside the reply, every pointer handed
// out must lie inside it, and a truncated reply must latch with exactly one trace.
#include "buffer_test_util.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {

// Checks that [p, p + n) lies inside the received body.
void expect_inside(const Buffer* b, const void* p, uint32_t n) {
    auto* q = static_cast<const uint8_t*>(p);
    ASSERT_GE(q, b->recv_buf);
    ASSERT_LE(q + n, b->recv_buf + b->recv_size);
}

TEST_F(BufferTest, FuzzRandomRepliesWithRandomGets) {
    gdebug_set_flags_ex("P200", 0); // thousands of decode failures: keep the capture small
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        Bytes reply(rng() % 48);
        for (auto& c : reply)
            c = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 4 : rng());
        Buffer_SetRemoteByteOrder(b(), rng() % 2 ? BUFFER_ORDER_LITTLE : BUFFER_ORDER_BIG);
        Buffer_SetRemoteCharset(b(), static_cast<int>(rng() % 3) - 1);
        Buffer_SetLocalCharset(b(), static_cast<int>(rng() % 3) - 1);
        receive(reply);
        for (int step = 0; step < 12; ++step) {
            uint32_t before = b()->recv_offset;
            bool latched = Buffer_RecvFailed(b()) != 0;
            uint8_t u8;
            uint16_t u16;
            uint32_t u32 = 0, n = rng() % 12;
            const uint8_t* raw = nullptr;
            const char* s = nullptr;
            int rc = 0;
            switch (rng() % 10) {
            case 0:
                rc = Buffer_Get_ui8(b(), &u8);
                break;
            case 1:
                rc = Buffer_Get_ui16(b(), &u16);
                break;
            case 2:
                rc = Buffer_Get_ui32(b(), &u32);
                break;
            case 3:
                rc = Buffer_Get_strlen(b(), &u16);
                break;
            case 4:
                rc = Buffer_Get_raw(b(), &raw, n);
                if (rc == 0)
                    expect_inside(b(), raw, n);
                break;
            case 5:
                rc = Buffer_Get_str(b(), &s, n);
                if (rc == 0)
                    expect_inside(b(), s, n);
                break;
            case 6:
                rc = Buffer_Get_cstr(b(), &s);
                ASSERT_NE(s, nullptr);
                if (rc == 0)
                    expect_inside(b(), s, static_cast<uint32_t>(std::strlen(s)) + 1);
                break;
            case 7:
                rc = Buffer_Get_obj(b(), &raw, &u32);
                if (rc == 0)
                    expect_inside(b(), raw, u32);
                break;
            case 8:
                rc = Buffer_Get_align(b(), 1 + rng() % 8);
                break;
            default:
                rc = Buffer_Get_nzstr(b(), &s, n);
                break;
            }
            ASSERT_LE(b()->recv_offset, b()->recv_size);
            if (latched) {
                ASSERT_EQ(rc, -1);
                ASSERT_EQ(b()->recv_offset, before);
            }
            if (rc < 0) { // Get_align gives its pad count on success
                ASSERT_EQ(Buffer_RecvFailed(b()), -1);
            }
        }
    }
}

// Reads the reply below the way a caller would, returning the receive latch.
int32_t read_reply(Buffer* b) {
    uint16_t id, status, count;
    uint32_t word;
    const char* text;
    const uint8_t* obj;
    Buffer_Get_ui16(b, &id);
    Buffer_Get_ui16(b, &status);
    Buffer_Get_cstr(b, &text);
    Buffer_Get_strlen(b, &count);
    Buffer_Get_nzstr(b, &text, count);
    Buffer_Get_ui32(b, &word);
    Buffer_Get_obj(b, &obj, &word);
    uint8_t tail;
    Buffer_Get_ui8(b, &tail);
    return Buffer_RecvFailed(b);
}

TEST_F(BufferTest, FuzzTruncatedReplyLatchesWithOneTrace) {
    const Bytes full = bytes_of(
        {0, 1, 0, 0, 0, 4, 'a', 'b', 'c', 0, 0, 2, 'd', 'e', 0, 0, 0, 9, 0, 0, 0, 3, 'x', 'y', 'z', 0x7F});
    Buffer_SetRemoteByteOrder(b(), BUFFER_ORDER_BIG);
    receive(full);
    ASSERT_EQ(read_reply(b()), 0);
    ASSERT_EQ(trace(), "");
    for (size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        receive(Bytes(full.begin(), full.begin() + static_cast<long>(len)));
        EXPECT_EQ(read_reply(b()), -1);
        std::string lines = trace();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_EQ(lines.rfind("P0: Unable to decode message. Expected ", 0), 0u) << lines;
    }
}

} // namespace
