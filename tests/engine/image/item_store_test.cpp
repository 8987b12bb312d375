// Stores into item elements: integers, doubles and texts per item type and size, with the
// refusals and their trace lines.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/image/image_conv.h"
#include "engine/image/item_fixture.h"
#include "engine/trace_capture.h"
#include "engine/util/nls_ctype.h"

namespace {

using namespace item_fixture;

// Stores integers, doubles and texts through ImageConv and compares the resulting element bytes.
// Table rows give the item's type and size, the value and the expected bytes, and the output
// buffer starts as 0xEE so that bytes left unwritten show up. A number out of range or an item of
// the wrong kind gives -1, and the wrong kind is also looked up in the trace. A size the type
// cannot have ends the process instead.
struct IntCase {
    int type, size;
    int64_t v; // stored through cvint2db when it fits an int, else through cvdbl2db
    int rc;
    Bytes want;
};

// A packed item of n bytes holds 2n - 1 digits and a sign half byte, F for zero or positive and D
// for negative; 1000 needs four digits and two bytes hold three. A zoned item holds one digit per
// byte, with a minus merged into the last: -5 ends in N, -10 in }, -999 in R. Positive zoned
// values keep plain digits.
TEST(ItemStore, IntegersPerTypeAndSize) {
    const IntCase cases[] = {
        {ItemType_I, 2, 32767, 0, host<int16_t>(32767)},
        {ItemType_I, 2, -32768, 0, host<int16_t>(-32768)},
        {ItemType_I, 2, 40000, -1, {}},
        {ItemType_I, 2, -32769, -1, {}},
        {ItemType_K, 4, INT32_MIN, 0, host<int32_t>(INT32_MIN)},
        {ItemType_I, 6, -1, 0, Bytes(6, 0xFF)},
        {ItemType_I, 6, 0x12345678, 0, {0x78, 0x56, 0x34, 0x12, 0, 0}},
        {ItemType_I, 8, -2, 0, host<int64_t>(-2)},
        {ItemType_E, 4, 7, 0, host<float>(7)},
        {ItemType_E, 8, -7, 0, host<double>(-7)},
        {ItemType_P, 2, 123, 0, {0x12, 0x3F}},
        {ItemType_P, 2, -123, 0, {0x12, 0x3D}},
        {ItemType_P, 2, 0, 0, {0x00, 0x0F}},
        {ItemType_P, 2, 1000, -1, {}},
        {ItemType_P, 4, -1234567, 0, {0x12, 0x34, 0x56, 0x7D}},
        {ItemType_Z, 3, -5, 0, text("00N")},
        {ItemType_Z, 3, -10, 0, text("01}")},
        {ItemType_Z, 3, 999, 0, text("999")},
        {ItemType_Z, 3, 1000, -1, {}},
        {ItemType_Z, 3, -999, 0, text("99R")},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " size " + std::to_string(c.size) + " value " +
                     std::to_string(c.v));
        Bytes out(static_cast<size_t>(c.size), 0xEE);
        ItemDesc d = item(c.type, c.size);
        // Every v in the table fits an int, so the cast keeps its value; a wider one would change
        // before the conversion saw it.
        int rc = ImageConv::cvint2db(d, nullptr, static_cast<int>(c.v), out.data());
        ASSERT_EQ(rc, c.rc);
        // The refused rows leave want empty, so bytes are compared only after a success.
        if (rc == 0) {
            EXPECT_EQ(out, c.want);
        }
    }
}

struct DblCase {
    int type, size;
    double x;
    int rc;
    Bytes want;
};

// The fraction is cut toward zero, -12.9 to -12, but the range is judged on the uncut value:
// 32767.5 is refused for two bytes although 32767 would fit. A -0.5 becomes zero and takes the
// positive sign half byte F.
TEST(ItemStore, DoublesPerTypeAndSize) {
    // 2 to the 47th is one above the largest signed six-byte integer; its negative is the smallest
    // and still fits.
    const double two47 = 140737488355328.0;
    const DblCase cases[] = {
        {ItemType_I, 2, -1.9, 0, host<int16_t>(-1)},
        {ItemType_I, 2, 32767.0, 0, host<int16_t>(32767)},
        {ItemType_I, 2, 32767.5, -1, {}},
        {ItemType_I, 2, -32768.0, 0, host<int16_t>(-32768)},
        {ItemType_I, 4, 2147483647.0, 0, host<int32_t>(INT32_MAX)},
        {ItemType_I, 4, 2147483648.0, -1, {}},
        {ItemType_I, 4, 0.0 / 0.0, -1, {}},
        {ItemType_I, 6, two47 - 1, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {ItemType_I, 6, two47, -1, {}},
        {ItemType_I, 6, -two47, 0, {0, 0, 0, 0, 0, 0x80}},
        {ItemType_I, 8, 9223372036854775808.0, -1, {}},
        {ItemType_I, 8, -9223372036854775808.0, 0, host<int64_t>(INT64_MIN)},
        {ItemType_E, 4, 0.1, 0, host<float>(0.1f)},
        {ItemType_E, 4, 1e39, -1, {}},
        {ItemType_E, 4, -3.4028234663852886e38, 0, host<float>(-FLT_MAX)},
        {ItemType_E, 8, 1e300, 0, host<double>(1e300)},
        {ItemType_P, 2, -12.9, 0, {0x01, 0x2D}},
        {ItemType_P, 2, -0.5, 0, {0x00, 0x0F}},
        {ItemType_P, 6, 98765432109.0, 0, {0x98, 0x76, 0x54, 0x32, 0x10, 0x9F}},
        {ItemType_P, 6, -98765432109.7, 0, {0x98, 0x76, 0x54, 0x32, 0x10, 0x9D}},
        {ItemType_P, 6, 1e12, -1, {}},
        {ItemType_Z, 12, -98765432109.0, 0, text("09876543210R")},
        {ItemType_Z, 3, 1.0 / 0.0, -1, {}},
    };
    for (const DblCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " size " + std::to_string(c.size) + " value " +
                     std::to_string(c.x));
        Bytes out(static_cast<size_t>(c.size), 0xEE);
        ItemDesc d = item(c.type, c.size);
        int rc = ImageConv::cvdbl2db(d, nullptr, c.x, out.data());
        ASSERT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(out, c.want);
        }
    }
}

// Text longer than the element is cut and still returns 0. Shorter text is padded, with blanks in
// U and X items and with zero bytes in B items.
TEST(ItemStore, TextsIntoCharacterItemsAreCutOrPadded) {
    // The U row expects ab to be stored as AB, so the character set is fixed first and not left to
    // whatever was in force.
    nls_set_charset("ISO8859-1");
    struct Case {
        int type, size;
        const char* in;
        // Bytes the caller's buffer offers. When this is below size it sets the limit: size 6 with
        // room 2 stores only ab.
        int room;
        Bytes want;
    } cases[] = {
        {ItemType_U, 6, "ab", 6, text("AB    ")}, {ItemType_X, 3, "abcdef", 3, text("abc")},
        {ItemType_X, 4, "ab", 4, text("ab  ")},   {ItemType_B, 4, "ab", 4, {'a', 'b', 0, 0}},
        {ItemType_X, 6, "abcdef", 2, text("ab")}, // room smaller than the item
        {ItemType_X, 2, "", 2, text("  ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Sized by room and not by the item, so a store that went by the item size of 6 would
        // write past a buffer of 2.
        Bytes out(static_cast<size_t>(c.room), 0xEE);
        ASSERT_EQ(ImageConv::cvstr2db(item(c.type, c.size), c.in, static_cast<int>(std::strlen(c.in)),
                                      out.data(), c.room),
                  0);
        EXPECT_EQ(out, c.want);
    }
}

TEST(ItemStore, WrongItemKindsAreRefusedWithTheirTrace) {
    // Created before the refusals, since it has to catch the trace lines they write.
    engine_test::TraceCapture trace("K2");
    unsigned char out[8] = {};
    // The text is a valid number, yet a packed item takes no text through this call.
    EXPECT_EQ(ImageConv::cvstr2db(item(ItemType_P, 4, 0, "AMOUNT"), "12", 2, out, 4), -1);
    EXPECT_EQ(ImageConv::cvint2db(item(ItemType_X, 4, 0, "CODE"), nullptr, 5, out), -1);
    EXPECT_EQ(ImageConv::cvdbl2db(item(ItemType_B, 4, 0, "RAW"), nullptr, 5.0, out), -1);
    std::string t = trace.text();
    EXPECT_NE(t.find("ImageDb6::cvstr2db - unable to convert item 'AMOUNT' type P"), std::string::npos) << t;
    // The int and double refusals are also traced under the name cvstr2db, not under the call made
    // here, so a search for cvint2db would not match these lines.
    EXPECT_NE(t.find("ImageDb6::cvstr2db - unable to convert item 'CODE' type X"), std::string::npos) << t;
    EXPECT_NE(t.find("ImageDb6::cvstr2db - unable to convert item 'RAW' type B"), std::string::npos) << t;
}

// Unlike the refusals above, the panic text carries the name of the conversion called. No integer
// item has 3 bytes and no floating one 2, so these descriptions are broken whatever the value.
TEST(ItemStore, ImpossibleSizesPanicNamingTheConversion) {
    unsigned char out[8] = {};
    EXPECT_DEATH(ImageConv::cvint2db(item(ItemType_I, 3), nullptr, 1, out), "ImageDb6::cvint2db");
    EXPECT_DEATH(ImageConv::cvdbl2db(item(ItemType_E, 2), nullptr, 1, out), "ImageDb6::cvdbl2db");
}

} // namespace
