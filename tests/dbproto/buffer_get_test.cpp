// Reading messages: every Get in both byte orders from bytes written out here, decode failures
// with their trace texts, the receive latch, the align rule, strings at their limits.
#include "buffer_test_util.h"

#include <functional>
#include <string>

namespace {

// One reply holding every kind of value, once per byte order.
const Bytes kReplyLittle = bytes_of({0xAB, 0x34, 0x12, 4, 3, 2, 1, 3, 0, 'h', 'i', 0, 'x', 'y',
                                     0x55, 0x55, 2,    0, 0, 0, 7, 8, 0, 0,   0,   0, 0xEE});
// The 27 bytes lie as ui8 at 0, ui16 at 1, ui32 at 3, counted string at 7, two bare characters at
// 12, padding at 14, an object of two bytes at 16, an empty object at 22 and the last byte at 26.
// The two replies differ only inside their multi-byte numbers, so one list of expectations serves
// both.
const Bytes kReplyBig = bytes_of({0xAB, 0x12, 0x34, 1, 2, 3, 4, 0, 3, 'h', 'i', 0, 'x', 'y',
                                  0x55, 0x55, 0,    0, 0, 2, 7, 8, 0, 0,   0,   0, 0xEE});

// Each Get starts where the one before it stopped, so the calls must stay in the order of the
// bytes in the replies.
TEST_F(BufferTest, EveryGetInBothByteOrders) {
    for (int32_t order : {BUFFER_ORDER_LITTLE, BUFFER_ORDER_BIG}) {
        SCOPED_TRACE(order);
        Buffer_SetRemoteByteOrder(b(), order);
        receive(order == BUFFER_ORDER_LITTLE ? kReplyLittle : kReplyBig);
        uint8_t u8 = 0;
        uint16_t u16 = 0;
        uint32_t u32 = 0;
        const char* s = nullptr;
        const uint8_t* raw = nullptr;
        EXPECT_EQ(Buffer_Get_ui8(b(), &u8), 0);
        EXPECT_EQ(u8, 0xAB);
        EXPECT_EQ(Buffer_Get_ui16(b(), &u16), 0);
        EXPECT_EQ(u16, 0x1234);
        EXPECT_EQ(Buffer_Get_ui32(b(), &u32), 0);
        EXPECT_EQ(u32, 0x01020304u);
        EXPECT_EQ(Buffer_Get_cstr(b(), &s), 0);
        EXPECT_STREQ(s, "hi");
        // No NUL follows these two characters, the next byte is 0x55, so the check builds a string
        // from pointer and length instead of comparing C strings.
        EXPECT_EQ(Buffer_Get_nzstr(b(), &s, 2), 0);
        EXPECT_EQ(std::string(s, 2), "xy");
        EXPECT_EQ(Buffer_Get_align(b(), 4), 2); // offset 14 -> 16
        EXPECT_EQ(Buffer_Get_obj(b(), &raw, &u32), 0);
        EXPECT_EQ(u32, 2u);
        EXPECT_EQ(Bytes(raw, raw + 2), bytes_of({7, 8}));
        EXPECT_EQ(Buffer_Get_obj(b(), &raw, &u32), 0);
        EXPECT_EQ(u32, 0u);
        EXPECT_NE(raw, nullptr) << "an empty object still gives a pointer";
        EXPECT_EQ(Buffer_Get_raw(b(), &raw, 1), 0);
        EXPECT_EQ(*raw, 0xEE);
        // The reads add up to 1+2+4+5+2+2+6+4+1 = 27 bytes, the whole reply. A Get that moved too
        // far or too little would show here.
        EXPECT_EQ(b()->recv_offset, b()->recv_size);
        EXPECT_EQ(Buffer_RecvFailed(b()), 0);
    }
    EXPECT_EQ(trace(), "");
}

// The count of 3 covers two characters and the NUL. With remote charset 0 and local charset 1,
// 0xBB and 0xAF both become 0xA3, so the original bytes cannot be recovered from the result.
TEST_F(BufferTest, GetStrConvertsInPlaceToTheLocalCharset) {
    Buffer_SetRemoteCharset(b(), 0);
    Buffer_SetLocalCharset(b(), 1);
    receive(bytes_of({3, 0, 0xBB, 0xAF, 0}));
    const char* s = nullptr;
    ASSERT_EQ(Buffer_Get_cstr(b(), &s), 0);
    EXPECT_STREQ(s, "\xA3\xA3");
    // The string starts right after the two count bytes. The pointer refers to the receive area
    // itself, so it is good only as long as that reply is.
    EXPECT_EQ(s, reinterpret_cast<const char*>(b()->recv_buf) + 2) << "no copy";
}

// One reply that must fail. The function runs the Gets, checks what the failing one left in its
// out values and returns its result for the loop to compare with -1.
struct DecodeCase {
    const char* name;
    Bytes reply;
    std::function<int(Buffer*)> get;
    const char* expected; // kind named in the trace, or null for a quiet failure
    // Where the failing value starts, not where the reply ends. It plays no part when the expected
    // kind is null.
    uint32_t offset;
};

TEST_F(BufferTest, ShortRepliesLatchAndTraceTheExpectedKind) {
    const DecodeCase cases[] = {
        {"ui8",
         {},
         [](Buffer* b) {
             // Starting from 9 shows that the failing Get itself stores the 0. The number cases
             // below do the same.
             uint8_t v = 9;
             int rc = Buffer_Get_ui8(b, &v);
             EXPECT_EQ(v, 0);
             return rc;
         },
         "8bit Integer",
         0},
        {"ui16", bytes_of({1}),
         [](Buffer* b) {
             uint16_t v = 9;
             int rc = Buffer_Get_ui16(b, &v);
             EXPECT_EQ(v, 0);
             return rc;
         },
         "16bit Integer", 0},
        {"ui32 inside", bytes_of({1, 0, 2, 0, 0}),
         [](Buffer* b) {
             // The ui16 uses two of the five bytes and leaves three, one short of a ui32. The
             // trace therefore gives offset 2, the start of the ui32.
             uint16_t h = 0;
             uint32_t v = 9;
             EXPECT_EQ(Buffer_Get_ui16(b, &h), 0);
             int rc = Buffer_Get_ui32(b, &v);
             EXPECT_EQ(v, 0u);
             return rc;
         },
         "32bit Integer", 2},
        {"strlen", bytes_of({5}),
         [](Buffer* b) {
             // A string count is two bytes wide like a ui16, but its failure is traced under its
             // own kind.
             uint16_t v = 9;
             int rc = Buffer_Get_strlen(b, &v);
             EXPECT_EQ(v, 0);
             return rc;
         },
         "String length", 0},
        {"str too long", bytes_of({'a', 'b'}),
         [](Buffer* b) {
             // Two bytes are left for a string of 3. A failing string Get points its out value at
             // an empty string rather than leaving null, so a caller may still read it.
             const char* s = nullptr;
             int rc = Buffer_Get_str(b, &s, 3);
             EXPECT_STREQ(s, "");
             return rc;
         },
         "String value", 0},
        {"str of 0", bytes_of({'a'}),
         [](Buffer* b) {
             // The length includes the NUL, so even an empty string needs 1. A length of 0 is
             // refused although a byte is there to read.
             const char* s = nullptr;
             int rc = Buffer_Get_str(b, &s, 0);
             EXPECT_STREQ(s, "");
             return rc;
         },
         "String value", 0},
        {"cstr without count", bytes_of({3}),
         [](Buffer* b) {
             // The count itself is incomplete, so the failure names the length at offset 0, not
             // the value.
             const char* s = nullptr;
             int rc = Buffer_Get_cstr(b, &s);
             EXPECT_STREQ(s, "");
             return rc;
         },
         "String length", 0},
        {"cstr cut short", bytes_of({4, 0, 'a', 'b', 0}),
         [](Buffer* b) {
             // The count asks for 4 bytes and 3 follow. The count has been read by then, so the
             // offset is 2. The NUL among those 3 bytes does not rescue the string.
             const char* s = nullptr;
             int rc = Buffer_Get_cstr(b, &s);
             EXPECT_STREQ(s, "");
             return rc;
         },
         "String value", 2},
        {"cstr count 0", bytes_of({0, 0, 'a'}),
         [](Buffer* b) {
             const char* s = nullptr;
             int rc = Buffer_Get_cstr(b, &s);
             EXPECT_STREQ(s, "");
             return rc;
         },
         "String value", 2},
        {"cstr without its NUL", bytes_of({2, 0, 'a', 'b'}),
         [](Buffer* b) {
             // The count matches the bytes present, but the last of them is not a NUL. Accepting
             // it would let a caller's strlen run past the end of the reply.
             const char* s = nullptr;
             int rc = Buffer_Get_cstr(b, &s);
             EXPECT_STREQ(s, "");
             return rc;
         },
         "String value", 2},
        {"obj size", bytes_of({1, 0, 0}),
         [](Buffer* b) {
             // The pointer starts out non-null so that the reset to null on failure can be seen.
             static const uint8_t marker = 0;
             const uint8_t* p = &marker;
             uint32_t n = 9;
             int rc = Buffer_Get_obj(b, &p, &n);
             EXPECT_EQ(p, nullptr);
             EXPECT_EQ(n, 0u);
             return rc;
         },
         "Object size", 0},
        {"obj value", bytes_of({5, 0, 0, 0, 1, 2}),
         [](Buffer* b) {
             // The size 5 is read well, then only two bytes follow. The caller must get 0 and
             // null, not a size with no data behind it.
             const uint8_t* p = nullptr;
             uint32_t n = 9;
             int rc = Buffer_Get_obj(b, &p, &n);
             EXPECT_EQ(p, nullptr);
             EXPECT_EQ(n, 0u);
             return rc;
         },
         "Object value", 4},
        {"obj size beyond 4 GB arithmetic", bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 1}),
         [](Buffer* b) {
             // In 32 bits, offset 4 plus 0xFFFFFFFF wraps to 3, which is below the reply size of
             // 5. A check written as offset plus size would pass, so the size has to be compared
             // with the one byte left.
             const uint8_t* p = nullptr;
             uint32_t n = 0;
             return Buffer_Get_obj(b, &p, &n);
         },
         "Object value", 4},
        {"raw", bytes_of({1, 2}),
         [](Buffer* b) {
             // Raw differs from the string and object Gets: on failure it stores nothing, and it
             // adds no trace.
             const uint8_t marker = 0;
             const uint8_t* p = &marker;
             int rc = Buffer_Get_raw(b, &p, 3);
             EXPECT_EQ(p, &marker) << "raw leaves its out pointer alone";
             return rc;
         },
         nullptr, 0},
        {"raw of 0", bytes_of({1}),
         [](Buffer* b) {
             // A raw read of 0 bytes is a failure that latches, so a caller with an optional empty
             // part must skip the call.
             const uint8_t* p = nullptr;
             return Buffer_Get_raw(b, &p, 0);
         },
         nullptr, 0},
        {"align short", bytes_of({1, 2, 3}), [](Buffer* b) { return Buffer_Get_align(b, 4); }, nullptr, 0},
        {"align 0", bytes_of({1, 2, 3, 4}), [](Buffer* b) { return Buffer_Get_align(b, 0); }, nullptr, 0},
    };
    // The context supplies the second trace line, and one setting holds for all the replies in the
    // loop.
    Buffer_SetContext(b(), "idb_info");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receive(c.reply);
        EXPECT_EQ(c.get(b()), -1);
        EXPECT_EQ(Buffer_RecvFailed(b()), -1);
        // This stays empty for the quiet cases, so they must latch without any trace text.
        std::string want;
        if (c.expected)
            want = "P0: Unable to decode message. Expected " + std::string(c.expected) + " at offset " +
                   std::to_string(c.offset) + "\nP0: Occurred during idb_info\n";
        EXPECT_EQ(trace(), want);
    }
}

TEST_F(BufferTest, LatchedReplyFailsQuietlyAndChangesNothing) {
    // After the ui16, eight bytes remain, enough for each of the plain number Gets below. Those
    // fail because of the latch and not for lack of data.
    receive(bytes_of({1, 0, 2, 0, 0, 9, 9, 9, 9, 9}));
    uint16_t id = 0;
    ASSERT_EQ(Buffer_Get_ui16(b(), &id), 0);
    ASSERT_EQ(Buffer_Get_raw(b(), nullptr, 20), -1); // quiet latch; out pointer never touched
    EXPECT_EQ(trace(), "");
    // The Get that sets the latch may clear its out value, but Gets after it leave theirs
    // untouched. A caller that reads on without checking keeps whatever the variables held before.
    uint8_t u8 = 77;
    uint16_t u16 = 77;
    uint32_t u32 = 77;
    const char* s = "keep";
    static const uint8_t marker = 0;
    const uint8_t* p = &marker;
    const uint8_t* p_before = p;
    EXPECT_EQ(Buffer_Get_ui8(b(), &u8), -1);
    EXPECT_EQ(Buffer_Get_ui16(b(), &u16), -1);
    EXPECT_EQ(Buffer_Get_ui32(b(), &u32), -1);
    EXPECT_EQ(Buffer_Get_strlen(b(), &u16), -1);
    EXPECT_EQ(Buffer_Get_str(b(), &s, 1), -1);
    EXPECT_EQ(Buffer_Get_nzstr(b(), &s, 1), -1);
    EXPECT_EQ(Buffer_Get_obj(b(), &p, &u32), -1);
    EXPECT_EQ(Buffer_Get_align(b(), 4), -1);
    EXPECT_EQ(Buffer_Get_raw(b(), &p, 1), -1);
    EXPECT_EQ(u8, 77);
    EXPECT_EQ(u16, 77);
    EXPECT_EQ(u32, 77u);
    EXPECT_STREQ(s, "keep");
    EXPECT_EQ(p, p_before);
    EXPECT_EQ(b()->recv_offset, 2u);
    EXPECT_EQ(trace(), "") << "one trace per reply at most";
    // A new reply clears the latch.
    receive(bytes_of({5}));
    EXPECT_EQ(Buffer_RecvFailed(b()), 0);
    EXPECT_EQ(Buffer_Get_ui8(b(), &u8), 0);
    EXPECT_EQ(u8, 5);
}

// The pad is a minus offset modulo a, which gives 1 to a and never 0. Offset 9 with 8 gives 8 - 1
// = 7, and offset 4 with 4 skips a whole 4.
TEST_F(BufferTest, GetAlignSkipsOneToAWholeAlignment) {
    struct {
        uint32_t offset, a;
        int pad;
    } cases[] = {{0, 4, 4}, {1, 4, 3}, {3, 4, 1}, {4, 4, 4}, {8, 4, 4}, {9, 4, 3}, {5, 1, 1}, {9, 8, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " align " << c.a);
        // One byte follows the pad, so stopping at the end of the reply would not pass for
        // stopping after the pad. Offset 1 with 4 gives 1 + 3 + 1 = 5 bytes.
        receive(Bytes(c.offset + c.pad + 1, 0));
        b()->recv_offset = c.offset;
        EXPECT_EQ(Buffer_Get_align(b(), c.a), c.pad);
        EXPECT_EQ(b()->recv_offset, c.offset + c.pad);
        // One byte fewer and the pad is not there.
        receive(Bytes(c.offset + c.pad - 1, 0));
        // The offset is set by hand after receive. With offset 1 and pad 3 the reply now has 3
        // bytes, which leaves 2 where 3 are needed.
        b()->recv_offset = c.offset;
        EXPECT_EQ(Buffer_Get_align(b(), c.a), -1);
        EXPECT_EQ(Buffer_RecvFailed(b()), -1);
    }
    EXPECT_EQ(trace(), "");
}

TEST_F(BufferTest, StringsAtTheirLengthLimit) {
    // The longest string: count 0xFFFF, 65534 characters and the NUL.
    Bytes reply = {0xFF, 0xFF};
    // The count is the characters plus the NUL, 65534 + 1 = 65535, so the whole reply takes 65537
    // bytes.
    reply.insert(reply.end(), 65534, 'w');
    reply.push_back(0);
    Buffer_SetRemoteByteOrder(b(), BUFFER_ORDER_BIG);
    receive(reply);
    const char* s = nullptr;
    ASSERT_EQ(Buffer_Get_cstr(b(), &s), 0);
    EXPECT_EQ(std::string(s).size(), 65534u);
    // The same count with one byte missing.
    reply.pop_back();
    receive(reply);
    // The count still says 65535, but 65534 bytes follow it.
    EXPECT_EQ(Buffer_Get_cstr(b(), &s), -1);
    EXPECT_EQ(trace(), "P0: Unable to decode message. Expected String value at offset 2\n");
}

TEST_F(BufferTest, GetStrCharsetFailureLatches) {
    Buffer_SetContext(b(), "idb_open");
    Buffer_SetRemoteCharset(b(), 0);
    Buffer_SetLocalCharset(b(), -1);
    // The string is well formed, with count, character and NUL all present, so only the charset
    // conversion can fail.
    receive(bytes_of({2, 0, 'a', 0, 1}));
    const char* s = nullptr;
    EXPECT_EQ(Buffer_Get_cstr(b(), &s), -1);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(Buffer_RecvFailed(b()), -1);
    // The conversion failure is traced as P1 and under Buffer_Get_str, though the caller used
    // Buffer_Get_cstr. Decode failures are traced as P0.
    EXPECT_EQ(trace(), "P1: Buffer_Get_str() - zv__charset_map() failed\nP1: Occurred during idb_open\n");
}

} // namespace
