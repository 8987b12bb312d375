// Classification of texts bound for numeric items, and what the classes then store; numbers and
// texts bound for date items.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "engine/image/image_conv.h"
#include "expr/values/val_entry.h"
#include "support/german_locale.h"

namespace {

// Expected times are built with make_time and compared with what ImageConv produces. ClassifyText
// sorts a text into a class and leaves its value in the member for that class; cvdbl2db and
// cvdate2db then write such a value as the bytes of an item. For date items, ValueForStore first
// picks the type to store by and converts the value, and cvdate2db makes the final range check.
// The parameterized cases follow numbers and texts through that choice.
xtime_t at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    xtime_t t;
    // EXPECT is needed here, because ASSERT only works in functions that return void.
    EXPECT_TRUE(make_time(&t, y, mo, d, h, mi, s));
    return t;
}

TEST(TextClass, ClassesWithTheirValues) {
    // One double holds every kind of expected value exactly: an int up to 2147483647, or seconds,
    // as in 10 * 3600 + 30 * 60 = 37800 for 10:30. An empty text counts as the integer 0. A single
    // comma is read as a decimal point, but 1,2,3 is no number, and 1e999 is too large for a
    // double and stays a text.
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
        // A wrong class ends the test, since the class decides which member holds the value.
        ASSERT_EQ(t.cls, c.cls);
        if (c.cls == TextClass_Int) {
            EXPECT_EQ(t.i, static_cast<int>(c.value));
        } else if (c.cls == TextClass_Double) {
            EXPECT_DOUBLE_EQ(t.d, c.value);
        } else if (c.cls != TextClass_Text) {
            // Dates, timestamps and times share this member; a plain date stands for its midnight.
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
    // The locale belongs to the whole process. It is set back before the assertions, because a
    // failing ASSERT leaves the test at once and later tests would run with a decimal comma.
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
    // The fraction is dropped, not rounded up: 12.5 is stored as 12.
    EXPECT_EQ(v, 12);

    ItemDesc i4 = k2;
    i4.type = ItemType_I;
    i4.size = 4;
    t = ImageConv::ClassifyText("2024-01-05");
    ASSERT_EQ(t.cls, TextClass_Date);
    ASSERT_EQ(ImageConv::cvdate2db(i4, nullptr, t.t, out), 0);
    int32_t w;
    std::memcpy(&w, out, 4);
    // An integer item without the date flag takes a date as its decimal digits: 2024 * 10000 + 1 *
    // 100 + 5 = 20240105.
    EXPECT_EQ(w, 20240105);
}

// A number bound for a date item is a count of days from 1970-01-01; a text that reads as a number
// is that number. Written, exactly 0 is the no-date value (stored as 0, read as NULL); a key keeps
// the day it counts, as a comparison with a date does.
struct DateStoreCase {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    char kind; // 'I' an Int, 'D' a Double, 'S' a String
    const char* value;
    bool write;
    FieldType type; // the type the value is stored by
    int y, mo, d;   // the date it stores, year 0: the no-date value
};

class DateStoreTest : public ::testing::TestWithParam<DateStoreCase> {};

TEST_P(DateStoreTest, NumbersAndTheirTexts) {
    const DateStoreCase& c = GetParam();
    ItemDesc item;
    item.name = "SINCE";
    item.type = ItemType_I;
    item.size = 4;
    // The flag is what makes this 4-byte integer a date item.
    item.flags = ItemFlag_Date;
    // All three entries live until the end of the test, as v points to one of them.
    INT_VAL_ENTRY i;
    DOUBLE_VAL_ENTRY d;
    STRING_VAL_ENTRY s;
    VAL_ENTRY* v = &s;
    if (c.kind == 'I') {
        i.value = static_cast<int32_t>(std::atol(c.value));
        v = &i;
    } else if (c.kind == 'D') {
        d.value = std::atof(c.value);
        v = &d;
    } else {
        ASSERT_EQ(s.SetData(c.value, std::strlen(c.value)), 0);
    }
    StoreValue out = ImageConv::ValueForStore(item, nullptr, v, c.write);
    ASSERT_EQ(out.type, c.type);
    // A text that is neither number nor date, such as "soon", stays a String and has no date to
    // compare.
    if (c.type != FldType_Date)
        return;
    // Only an exact 0 that is written gives the null time. A half day is not 0 and lands on
    // 1970-01-01, day 19058 is 2022-03-07, and -1 is the day before the epoch.
    EXPECT_EQ(out.v.t, c.y == 0 ? XTIME_NULL : at(c.y, c.mo, c.d));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateStoreTest,
    ::testing::Values(DateStoreCase{"int_zero_written", 'I', "0", true, FldType_Date, 0, 0, 0},
                      DateStoreCase{"double_zero_written", 'D', "0", true, FldType_Date, 0, 0, 0},
                      DateStoreCase{"text_zero_written", 'S', "0", true, FldType_Date, 0, 0, 0},
                      DateStoreCase{"text_double_zero_written", 'S', "0.0", true, FldType_Date, 0, 0, 0},
                      DateStoreCase{"int_zero_key", 'I', "0", false, FldType_Date, 1970, 1, 1},
                      DateStoreCase{"half_day_written", 'D', "0.5", true, FldType_Date, 1970, 1, 1},
                      DateStoreCase{"int_count", 'I', "19058", true, FldType_Date, 2022, 3, 7},
                      DateStoreCase{"text_count", 'S', "19058", true, FldType_Date, 2022, 3, 7},
                      DateStoreCase{"text_count_key", 'S', "19058", false, FldType_Date, 2022, 3, 7},
                      DateStoreCase{"text_negative_count", 'S', "-1", true, FldType_Date, 1969, 12, 31},
                      DateStoreCase{"text_date", 'S', "2024-03-05", true, FldType_Date, 2024, 3, 5},
                      DateStoreCase{"plain_text", 'S', "soon", true, FldType_String, 0, 0, 0}),
    [](const ::testing::TestParamInfo<DateStoreCase>& info) { return std::string(info.param.name); });

TEST(DateStore, TextCountBeyondAnyDateIsRefusedAsTheNumberIs) {
    ItemDesc item;
    item.name = "SINCE";
    item.type = ItemType_I;
    item.size = 4;
    item.flags = ItemFlag_Date;
    STRING_VAL_ENTRY s;
    // The digits look like a date, but they count as days, some 55,000 years past 1970.
    ASSERT_EQ(s.SetData("20240101", 8), 0);
    INT_VAL_ENTRY i;
    i.value = 20240101;
    unsigned char out[4];
    // The casts give both list elements one type, which the loop over a braced list needs.
    for (VAL_ENTRY* v : {static_cast<VAL_ENTRY*>(&s), static_cast<VAL_ENTRY*>(&i)}) {
        StoreValue sv = ImageConv::ValueForStore(item, nullptr, v, true);
        ASSERT_EQ(sv.type, FldType_Date);
        // ValueForStore still accepts the count as a date; the refusal comes from the conversion
        // to bytes.
        EXPECT_NE(ImageConv::cvdate2db(item, nullptr, sv.v.t, out), 0);
    }
}

} // namespace
