// Dates, times and timestamps in item elements: the stored numbers of each kind with bases and
// FIELD definitions, refused stores with their trace lines, and the reads back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "engine/image/image_conv.h"
#include "engine/image/item_dates.h"
#include "engine/image/item_fixture.h"
#include "engine/trace_capture.h"

namespace {

using namespace item_fixture;

// Checks how dates, times and timestamps become the numbers or digits an item element stores, and
// how they come back. The first two tests call date_to_db and db_to_date directly with a kind and
// a base year. The later ones go through ImageConv, where the item's type, size and date flag and
// an optional FieldInfo decide the kind and the room. The small builders supply moments, field
// definitions and stored integers to these tests. A refused store returns -1, and two tests look
// for its trace line through a TraceCapture, which must exist before the refusal.
xtime_t at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    xtime_t t;
    // EXPECT, since ASSERT may only stand in a function returning void; a bad calendar date fails
    // the test but t is still returned.
    EXPECT_TRUE(make_time(&t, y, mo, d, h, mi, s));
    return t;
}

FieldInfo def(FieldType type, int format, int base = 0) {
    FieldInfo f;
    f.type = type;
    f.date_format = format;
    f.date_base_year = base;
    return f;
}

// Copied with memcpy because a byte buffer may not be read through an int pointer.
int32_t stored_i4(const Bytes& b) {
    int32_t v;
    std::memcpy(&v, b.data(), 4);
    return v;
}

// One row of the store table. Both a NULL date (rc 0) and a refusal (rc -1) expect number 0, so
// only rc tells them apart.
struct DateCase {
    int kind, base;
    xtime_t date;
    int rc;
    int64_t number;
};

// GREG counts days with 1 January of the base year as 1: from 1972 to 2000 there are 28 * 365 + 7
// leap days = 10227, so 2000-01-01 is 10228. YMD keeps year - 1900 - base in two digits: with base
// 30, 2000 gives 70, while 1929 gives -1 and is refused. Y2MD keeps the last two digits of the
// year and takes only 1970 to 2069.
TEST(ItemDates, StoredNumbersPerKind) {
    const DateCase cases[] = {
        {DateKind_GREG, 1972, at(1972, 1, 1), 0, 1},
        {DateKind_GREG, 1972, at(2000, 1, 1), 0, 10228},
        {DateKind_GREG, 1972, at(2024, 3, 5), 0, 19058},
        {DateKind_GREG, 1972, at(1971, 12, 31), -1, 0}, // day 0 would read as NULL
        {DateKind_GREG, 1900, at(1900, 3, 1), 0, 60},
        {DateKind_YMD, 0, at(1999, 12, 31), 0, 991231},
        {DateKind_YMD, 0, at(2000, 1, 1), -1, 0},
        {DateKind_YMD, 30, at(2000, 1, 1), 0, 700101},
        {DateKind_YMD, 30, at(1929, 12, 31), -1, 0},
        {DateKind_Y2MD, 0, at(2065, 1, 1), 0, 650101},
        {DateKind_Y2MD, 0, at(1970, 1, 1), 0, 700101},
        {DateKind_Y2MD, 0, at(2000, 2, 29), 0, 229},
        {DateKind_Y2MD, 0, at(1969, 12, 31), -1, 0},
        {DateKind_Y2MD, 0, at(2070, 1, 1), -1, 0},
        {DateKind_YYMD, 0, at(2024, 3, 5), 0, 20240305},
        {DateKind_YYMD, 0, at(1900, 1, 1), -1, 0}, // would read back as year 3800
        {DateKind_UNIX, 0, at(2024, 3, 5, 10, 30), 0, at(2024, 3, 5, 10, 30)},
        {DateKind_UNIX, 0, at(1960, 1, 1), 0, at(1960, 1, 1)},
        {DateKind_YYMD, 0, XTIME_NULL, 0, 0},
        {9, 0, at(2024, 3, 5), -1, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " base " + std::to_string(c.base) + " date " +
                     std::to_string(c.date));
        // 77 is no row's answer, so the check of n proves that date_to_db writes the number, 0
        // included, even when it refuses.
        int64_t n = 77;
        ASSERT_EQ(date_to_db(c.kind, c.base, c.date, &n), c.rc);
        EXPECT_EQ(n, c.number);
        // Zero is left out because it reads back as NULL and not as a date.
        if (c.rc == 0 && c.number != 0) {
            // Only UNIX keeps the time of day; the other kinds must come back as midnight, the
            // date less its seconds into the day.
            xtime_t back = c.kind == DateKind_UNIX ? c.date : c.date - c.date % 86400;
            EXPECT_EQ(db_to_date(c.kind, c.base, n), back);
        }
    }
}

// YMD with base 10 reads 50101 as 1900 + 10 + 5 = 1915. GREG -1 lies two days before day 1, on 30
// December 1971. In 20241340 month 13 becomes January 2025, and day 40 of that is 9 February.
// Numbers too large for a date and unknown kinds give XTIME_NULL.
TEST(ItemDates, ReadsOfStoredNumbers) {
    struct Case {
        int kind, base;
        int64_t n;
        xtime_t want;
    } cases[] = {
        {DateKind_Y2MD, 70, 650101, at(2065, 1, 1)},
        {DateKind_Y2MD, 70, 700101, at(1970, 1, 1)},
        {DateKind_YMD, 10, 50101, at(1915, 1, 1)},
        {DateKind_YMD, 10, 19050101, at(1915, 1, 1)}, // a year above 1900 loses 1900 first
        {DateKind_YYMD, 0, 20240305, at(2024, 3, 5)},
        {DateKind_YYMD, 0, 991231, at(1999, 12, 31)},
        {DateKind_GREG, 1972, 0 + 10228, at(2000, 1, 1)},
        {DateKind_GREG, 1972, -1, at(1971, 12, 30)},
        {DateKind_GREG, 1972, INT64_C(1) << 40, XTIME_NULL},
        {DateKind_UNIX, 0, 1234567, 1234567},
        {DateKind_UNIX, 0, INT64_MAX, XTIME_NULL},
        {DateKind_YYMD, 0, 20241340, at(2025, 2, 9)}, // month 13 folds, day 40 carries over
        {7, 0, 20240305, XTIME_NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " n " + std::to_string(c.n));
        EXPECT_EQ(db_to_date(c.kind, c.base, c.n), c.want);
    }
    // Walks the kinds as consecutive integers, so a kind numbered outside GREG to UNIX would need
    // its own check. Even UNIX reads 0 as NULL, so the first second of 1970 cannot be told from no
    // date.
    for (int kind = DateKind_GREG; kind <= DateKind_UNIX; ++kind)
        EXPECT_EQ(db_to_date(kind, 70, 0), XTIME_NULL) << "kind " << kind;
}

TEST(ItemDates, DateStoresWithoutAndWithFieldDefinitions) {
    engine_test::TraceCapture trace("K2");
    // The time of day is there to show that a date store drops it.
    xtime_t d = at(2024, 3, 5, 13, 14, 15);
    Bytes x8(8);
    ASSERT_EQ(ImageConv::cvdate2db(item(ItemType_X, 8), nullptr, d, x8.data()), 0);
    EXPECT_EQ(std::string(x8.begin(), x8.end()), "20240305");
    Bytes i4(4);
    // With no field definition the date flag alone selects GREG with base 1972; the same item
    // without the flag, next, gets the YYMD number.
    ASSERT_EQ(ImageConv::cvdate2db(item(ItemType_I, 4, ItemFlag_Date), nullptr, d, i4.data()), 0);
    EXPECT_EQ(stored_i4(i4), 19058);
    ASSERT_EQ(ImageConv::cvdate2db(item(ItemType_I, 4), nullptr, d, i4.data()), 0);
    EXPECT_EQ(stored_i4(i4), 20240305);
    // A NULL date is a successful store of 0, not a refusal.
    ASSERT_EQ(ImageConv::cvdate2db(item(ItemType_I, 4), nullptr, XTIME_NULL, i4.data()), 0);
    EXPECT_EQ(stored_i4(i4), 0);
    // The field definition overrides the YYMD default: 2024 keeps only 24, and 2080 lies outside
    // the window that ends in 2069.
    FieldInfo y2md = def(FldType_Date, DateKind_Y2MD, 70);
    ASSERT_EQ(ImageConv::cvdate2db(item(ItemType_I, 4), &y2md, d, i4.data()), 0);
    EXPECT_EQ(stored_i4(i4), 240305);
    EXPECT_EQ(ImageConv::cvdate2db(item(ItemType_I, 4), &y2md, at(2080, 1, 1), i4.data()), -1);
    // The filler 0xEE shows that the two bytes after the eight digits are really written, as zeros
    // in a B item.
    Bytes b10(10, 0xEE);
    ASSERT_EQ(ImageConv::cvdate2db(item(ItemType_B, 10), nullptr, d, b10.data()), 0);
    EXPECT_EQ(b10, Bytes({'2', '0', '2', '4', '0', '3', '0', '5', 0, 0}));
    // Eight digits need eight bytes; the store is refused rather than cut to a different date.
    Bytes x6(6);
    EXPECT_EQ(ImageConv::cvdate2db(item(ItemType_X, 6, 0, "SHIPPED"), nullptr, d, x6.data()), -1);
    EXPECT_NE(trace.text().find(
                  "ImageDb6::cvdate2db - date value '20240305' exceeds item 'SHIPPED' size (6 bytes)"),
              std::string::npos)
        << trace.text();
}

// 10:30:15 is 10 * 100 + 30 = 1030 in HM, 10 * 60 + 30 = 630 in HM60, 103015 in HMS and 36000 +
// 1800 + 15 = 37815 in HMS60.
TEST(ItemDates, TimeStoresAndReadsPerKind) {
    struct Case {
        int kind;
        int64_t number;
    } cases[] = {{TimeKind_HM, 1030}, {TimeKind_HM60, 630}, {TimeKind_HMS, 103015}, {TimeKind_HMS60, 37815}};
    const xtime_t t = 10 * 3600 + 30 * 60 + 15;
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        FieldInfo f = def(FldType_Time, c.kind);
        Bytes i4(4);
        ASSERT_EQ(ImageConv::cvtime2db(item(ItemType_I, 4), &f, t, i4.data()), 0);
        EXPECT_EQ(stored_i4(i4), c.number);
        // -1 is no expected result, so a read that returned true without setting back would fail.
        xtime_t back = -1;
        ASSERT_TRUE(ImageConv::cvdb2time(item(ItemType_I, 4), i4.data(), c.kind, &back));
        // HM and HM60 have no place for seconds, so 10:30:15 comes back as 10:30:00.
        bool keeps_seconds = c.kind == TimeKind_HMS || c.kind == TimeKind_HMS60;
        EXPECT_EQ(back, keeps_seconds ? t : t - 15);
    }
    Bytes i4(4);
    ASSERT_EQ(ImageConv::cvtime2db(item(ItemType_I, 4), nullptr, t, i4.data()), 0); // HM without one
    EXPECT_EQ(stored_i4(i4), 1030);
    // Kind 0 is no time kind: the store refuses it, while db_to_time below answers 0, the same as
    // midnight.
    FieldInfo bad = def(FldType_Time, 0);
    EXPECT_EQ(ImageConv::cvtime2db(item(ItemType_I, 4), &bad, t, i4.data()), -1);
    // The sign covers hours and minutes together: -130 is minus 1 hour 30 minutes, or -5400
    // seconds.
    EXPECT_EQ(db_to_time(TimeKind_HM, -130), -(3600 + 30 * 60));
    EXPECT_EQ(db_to_time(0, 1030), 0);
    engine_test::TraceCapture trace("K2");
    Bytes x4(4);
    // HMS makes six digits here, two more than the item has bytes.
    FieldInfo hms = def(FldType_Time, TimeKind_HMS);
    EXPECT_EQ(ImageConv::cvtime2db(item(ItemType_X, 4, 0, "AT"), &hms, t, x4.data()), -1);
    EXPECT_NE(trace.text().find("ImageDb6::cvtime2db - time value '103015' exceeds item 'AT' size (4 bytes)"),
              std::string::npos)
        << trace.text();
}

TEST(ItemDates, TimestampStores) {
    xtime_t s = at(2024, 3, 5, 10, 30);
    Bytes i4(4), i8(8);
    // An Int definition stores the timestamp as seconds since 1970, time of day included.
    FieldInfo as_int = def(FldType_Int, 0);
    ASSERT_EQ(ImageConv::cvdatetime2db(item(ItemType_I, 4), &as_int, s, i4.data()), 0);
    EXPECT_EQ(stored_i4(i4), s);
    // Beyond 2038 the seconds do not fit four bytes: refused, not cut to their low 32 bits.
    xtime_t late = at(2040, 1, 1);
    EXPECT_EQ(ImageConv::cvdatetime2db(item(ItemType_I, 4), &as_int, late, i4.data()), -1);
    ASSERT_EQ(ImageConv::cvdatetime2db(item(ItemType_I, 8), &as_int, late, i8.data()), 0);
    int64_t wide;
    std::memcpy(&wide, i8.data(), 8);
    EXPECT_EQ(wide, late);
    EXPECT_EQ(ImageConv::cvdb2datetime(item(ItemType_I, 8), i8.data()), XTIME_NULL); // an Int read: range
    // A Date definition turns the timestamp into a day number, so 10:30 is lost. A Time
    // definition, next, is refused.
    FieldInfo greg = def(FldType_Date, DateKind_GREG, 1972);
    ASSERT_EQ(ImageConv::cvdatetime2db(item(ItemType_I, 4), &greg, s, i4.data()), 0);
    EXPECT_EQ(stored_i4(i4), 19058);
    FieldInfo time = def(FldType_Time, TimeKind_HM);
    EXPECT_EQ(ImageConv::cvdatetime2db(item(ItemType_I, 4), &time, s, i4.data()), -1);
    ASSERT_EQ(ImageConv::cvdatetime2db(item(ItemType_I, 4, ItemFlag_Date), nullptr, s, i4.data()), 0);
    EXPECT_EQ(stored_i4(i4), 19058);
    // 1960-01-01 is 3653 days before 1970, and 3653 * 86400 = 315619200; with the minus sign that
    // fills the ten bytes exactly.
    Bytes x10(10);
    FieldInfo unix_date = def(FldType_Date, DateKind_UNIX);
    ASSERT_EQ(ImageConv::cvdatetime2db(item(ItemType_X, 10), &unix_date, at(1960, 1, 1), x10.data()), 0);
    EXPECT_EQ(std::string(x10.begin(), x10.end()), "-315619200");
}

TEST(ItemDates, ReadsFromNumericAndCharacterItems) {
    // Leaves out the closing zero, so that the buffer is as long as the item size given with it.
    auto text = [](const char* s) { return Bytes(s, s + std::strlen(s)); };
    Bytes x12 = text("  20240305  ");
    EXPECT_EQ(ImageConv::cvdb2date(item(ItemType_X, 12), x12.data(), DateKind_YYMD, 0), at(2024, 3, 5));
    Bytes junk = text("abc ");
    EXPECT_EQ(ImageConv::cvdb2date(item(ItemType_X, 4), junk.data(), DateKind_YYMD, 0), XTIME_NULL);
    // The digits are 0001228 and the last half byte is the sign. The years 1972 to 1974 take 1096
    // days, which leaves day 132 of 1975, 12 May.
    Bytes packed = {0x00, 0x01, 0x22, 0x8F}; // 1228 days from 1972
    EXPECT_EQ(ImageConv::cvdb2date(item(ItemType_P, 4), packed.data(), DateKind_GREG, 1972), at(1975, 5, 12));
    Bytes zoned = Bytes({'1', '0', '3', '0'});
    xtime_t t = 0;
    ASSERT_TRUE(ImageConv::cvdb2time(item(ItemType_Z, 4), zoned.data(), TimeKind_HM, &t));
    EXPECT_EQ(t, 10 * 3600 + 30 * 60);
    // Eleven nines exceed an int, so the time read returns false; the date read above reports
    // unusable text as XTIME_NULL instead.
    Bytes big = text("99999999999");
    EXPECT_FALSE(ImageConv::cvdb2time(item(ItemType_X, 11), big.data(), TimeKind_HMS60, &t));
    Bytes secs = text("1234567   ");
    EXPECT_EQ(ImageConv::cvdb2datetime(item(ItemType_X, 10), secs.data()), 1234567);
}

} // namespace
