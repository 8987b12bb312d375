// Reads of item elements as Int, Double and String per item type and size: signs of packed and
// zoned, the single-precision rounding, integer limits, and what reads as NULL.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/image_conv.h"
#include "engine/image/item_fixture.h"

namespace {

using namespace item_fixture;

// Feeds raw element bytes to the ImageConv reads and compares what they yield as int, double or
// string. In the tables, item() turns a type and size into a description, and host() and text()
// make the bytes. A false return means there is no value, and an empty optional expects it. The
// int and double reads of one element are judged apart, because a number may fit a double but not
// an int. A size the type cannot have ends the process instead of returning false.
struct ReadCase {
    int type, size;
    Bytes in;
    std::optional<int> as_int;
    std::optional<double> as_double;
};

// Six-byte integers are signed, low byte first: {0, 0, 0, 0, 1, 0} is 2 to the 32nd, too big for
// an int. Four-byte floats are rounded to six significant digits first, so 1234567 reads as
// 1234570 even as an int. Fractions are cut toward zero, -2.9 to -2. The last zoned byte carries
// both digit and sign: J is a negative 1, so 05J is -51, and } is a negative 0, so 05} is -50.
TEST(ItemRead, NumbersPerTypeAndSize) {
    const ReadCase cases[] = {
        {ItemType_I, 2, host<int16_t>(-32768), -32768, -32768.0},
        {ItemType_K, 2, host<uint16_t>(40000), 40000 - 65536, 40000.0 - 65536}, // K items are signed
        {ItemType_I, 4, host<int32_t>(INT32_MAX), INT32_MAX, 2147483647.0},
        {ItemType_I, 6, Bytes(6, 0xFF), -1, -1.0},
        {ItemType_I, 6, {0, 0, 0, 0, 1, 0}, std::nullopt, 4294967296.0},
        {ItemType_I, 6, {0, 0, 0, 0x80, 0xFF, 0xFF}, INT32_MIN, -2147483648.0},
        {ItemType_I, 8, host<int64_t>(INT64_C(1) << 40), std::nullopt, 1099511627776.0},
        {ItemType_I, 8, host<int64_t>(-7), -7, -7.0},
        {ItemType_E, 4, host<float>(3.14159265f), 3, 3.14159},
        {ItemType_E, 4, host<float>(0.1f), 0, 0.1},
        {ItemType_E, 4, host<float>(1234567.0f), 1234570, 1234570.0},
        {ItemType_E, 4, host<float>(9999999.0f), 10000000, 10000000.0}, // rounding carries
        {ItemType_E, 4, host<float>(-2.5f), -2, -2.5},
        {ItemType_E, 4, host<float>(3e9f), std::nullopt, 3e9},
        {ItemType_E, 8, host<double>(-2.9), -2, -2.9},
        {ItemType_P, 2, {0x12, 0x3F}, 123, 123.0},
        {ItemType_P, 2, {0x12, 0x3D}, -123, -123.0},
        {ItemType_P, 2, {0x12, 0x3C}, 123, 123.0},
        {ItemType_P, 2, {0x1A, 0x3F}, std::nullopt, std::nullopt}, // not a digit
        {ItemType_P, 8, {0x09, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9F}, std::nullopt, 99999999999999.0},
        {ItemType_Z, 3, text("05J"), -51, -51.0},
        {ItemType_Z, 3, text("05A"), 51, 51.0},
        {ItemType_Z, 3, text("05{"), 50, 50.0},
        {ItemType_Z, 3, text("05}"), -50, -50.0},
        {ItemType_Z, 3, text("123"), 123, 123.0},
        {ItemType_Z, 3, text(" 12"), std::nullopt, std::nullopt},
        {ItemType_Z, 3, text("12S"), std::nullopt, std::nullopt},
        {ItemType_Z, 12, text("99999999999R"), std::nullopt, -999999999999.0},
        // Character items read as numbers take the number their text starts with.
        {ItemType_X, 6, text(" -42ab"), -42, -42.0},
        {ItemType_X, 6, text("2.5   "), 2, 2.5},
        {ItemType_X, 4, text("abcd"), std::nullopt, std::nullopt},
        {ItemType_X, 12, text("99999999999 "), std::nullopt, 99999999999.0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " size " + std::to_string(c.size) + " bytes " +
                     std::string(c.in.begin(), c.in.end()));
        ItemDesc d = item(c.type, c.size);
        int i = 0;
        bool has_int = ImageConv::cvdb2int(d, c.in.data(), &i);
        // Presence is checked apart from the value, so a wrong return fails once and the untouched
        // 0 in i is not compared.
        EXPECT_EQ(has_int, c.as_int.has_value());
        if (has_int && c.as_int) {
            EXPECT_EQ(i, *c.as_int);
        }
        double x = 0;
        bool has_double = ImageConv::cvdb2dbl(d, c.in.data(), &x);
        EXPECT_EQ(has_double, c.as_double.has_value());
        if (has_double && c.as_double) {
            // Allows a few units in the last place; the exact check of a rounded float is a test
            // of its own below.
            EXPECT_DOUBLE_EQ(x, *c.as_double);
        }
    }
}

TEST(ItemRead, NotANumberIsNoInt) {
    int i = 0;
    // 0.0 / 0.0 is a NaN. No int can stand for it, and a plain cast of it to int would be
    // undefined.
    Bytes in = host<double>(0.0 / 0.0);
    EXPECT_FALSE(ImageConv::cvdb2int(item(ItemType_E, 8), in.data(), &i));
}

// Compares with EXPECT_EQ, without tolerance: 0.1f widened to double is about 0.10000000149, and
// the read must give the very double that the literal 0.1 gives.
TEST(ItemRead, SingleRoundingIsExactToSixDigits) {
    double x = 0;
    ItemDesc d = item(ItemType_E, 4);
    Bytes in = host<float>(0.1f);
    ASSERT_TRUE(ImageConv::cvdb2dbl(d, in.data(), &x));
    EXPECT_EQ(x, 0.1); // the double nearest 0.1, not the float's value
}

// Character items lose trailing blanks only, so an element of blanks gives an empty string and not
// a missing value. A packed element with a half byte that is no digit, as in 0xAA, has no text.
TEST(ItemRead, StringsOfCharacterAndNumericItems) {
    struct Case {
        int type, size;
        Bytes in;
        std::optional<std::string> want;
    } cases[] = {
        {ItemType_X, 6, text("ab    "), "ab"},
        {ItemType_B, 4, {'a', 0, ' ', ' '}, std::string("a\0", 2)}, // zero bytes are kept
        {ItemType_U, 3, text("   "), ""},
        {ItemType_I, 4, host<int32_t>(-17), "-17"},
        {ItemType_I, 8, host<int64_t>(INT64_MIN), "-9223372036854775808"},
        {ItemType_E, 4, host<float>(3.14159265f), "3.14159"},
        {ItemType_P, 2, {0x12, 0x3D}, "-123"},
        {ItemType_P, 2, {0xAA, 0x3D}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // Working room for the text of numeric items; it must live until t has been compared, as t
        // may point into it.
        NumberText scratch;
        const char* t = nullptr;
        int n = -1;
        bool ok = ImageConv::cvdb2str(item(c.type, c.size), c.in.data(), &scratch, &t, &n);
        ASSERT_EQ(ok, c.want.has_value());
        if (ok) {
            // Built from pointer and length because the text may hold zero bytes, where a C string
            // would end.
            EXPECT_EQ(std::string(t, static_cast<size_t>(n)), *c.want);
        }
    }
}

// EXPECT_DEATH runs the call in a child process and matches the pattern against its error output,
// so the panic has to name the conversion that was called.
TEST(ItemRead, ImpossibleSizesPanicNamingTheConversion) {
    // Eight bytes cover both sizes tried, so reading past the buffer cannot be what ends the
    // process.
    unsigned char in[8] = {};
    int i;
    double x;
    EXPECT_DEATH(ImageConv::cvdb2int(item(ItemType_K, 5), in, &i), "ImageDb6::cvdb2int");
    EXPECT_DEATH(ImageConv::cvdb2dbl(item(ItemType_E, 6), in, &x), "ImageDb6::cvdb2dbl");
}

} // namespace
