// Classification of texts bound for numeric items, and what the classes then store.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "engine/image/image_conv.h"
#include "support/german_locale.h"

namespace {

xtime_t at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    xtime_t t;
    EXPECT_TRUE(make_time(&t, y, mo, d, h, mi, s));
    return t;
}

TEST(TextClass, ClassesWithTheirValues) {
    struct Case {
        const char* in;
        int cls;
        double value; // int, double, or seconds
    } cases[] = {
        {"", TextClass_Int, 0},
        {"42", TextClass_Int, 42},
        {" -7", TextClass_Int, -7},
        {"2147483647", TextClass_Int, 2147483647.0},
        {"3000000000", TextClass_Double, 3e9}, // beyond the int range
        {"12,5", TextClass_Double, 12.5},
        {"1.5e3", TextClass_Double, 1500},
        {"1e999", TextClass_Text, 0},
        {"2024-01-05", TextClass_Date, static_cast<double>(at(2024, 1, 5))},
        {"2024-01-05 10:30:15", TextClass_Timestamp, static_cast<double>(at(2024, 1, 5, 10, 30, 15))},
        {"2024-01-05 25:00", TextClass_Text, 0},
        {"2024-01-05 x", TextClass_Text, 0},
        {"10:30", TextClass_Time, 10 * 3600 + 30 * 60},
        {"23:59:59", TextClass_Time, 86399},
        {"abc", TextClass_Text, 0},
        {"1,2,3", TextClass_Text, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        ClassifiedText t = ImageConv::ClassifyText(c.in);
        ASSERT_EQ(t.cls, c.cls);
        if (c.cls == TextClass_Int) {
            EXPECT_EQ(t.i, static_cast<int>(c.value));
        } else if (c.cls == TextClass_Double) {
            EXPECT_DOUBLE_EQ(t.d, c.value);
        } else if (c.cls != TextClass_Text) {
            EXPECT_EQ(t.t, static_cast<xtime_t>(c.value));
        }
    }
}

TEST(TextClass, DecimalPointStaysAPointUnderAnotherLocale) {
    // A locale with a decimal comma must not change how "12.5" reads.
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "no German locale could be built";
    ASSERT_NE(std::setlocale(LC_ALL, vrex_test::kGermanLocale), nullptr);
    ClassifiedText t = ImageConv::ClassifyText("12.5");
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(t.cls, TextClass_Double);
    EXPECT_DOUBLE_EQ(t.d, 12.5);
}

TEST(TextClass, ClassesStoreIntoNumericItems) {
    ItemDesc k2;
    k2.name = "QTY";
    k2.type = ItemType_K;
    k2.size = 2;
    ClassifiedText t = ImageConv::ClassifyText("12,5");
    ASSERT_EQ(t.cls, TextClass_Double);
    unsigned char out[4];
    ASSERT_EQ(ImageConv::cvdbl2db(k2, nullptr, t.d, out), 0);
    int16_t v;
    std::memcpy(&v, out, 2);
    EXPECT_EQ(v, 12);

    ItemDesc i4 = k2;
    i4.type = ItemType_I;
    i4.size = 4;
    t = ImageConv::ClassifyText("2024-01-05");
    ASSERT_EQ(t.cls, TextClass_Date);
    ASSERT_EQ(ImageConv::cvdate2db(i4, nullptr, t.t, out), 0);
    int32_t w;
    std::memcpy(&w, out, 4);
    EXPECT_EQ(w, 20240105);
}

} // namespace
