// Conversions of report values, one table per conversion over every binding type: to double, to
// int, to text, to broken-down time, to and from seconds, and the type classes.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "report/odbc/session.h"
#include "report/odbc/value.h"
#include "report/value_fixture.h"

namespace {

using rpt::DbColumn;
using rpt::DbSession;
using namespace rpt_test;

// A value of one binding type: the column's SQL type and what the fetch put into it.
struct Val {
    // Names the case in a failure message; for text values it is the text itself.
    const char* label;
    int sql_type;
    // Run by Make after the set-up, because the buffers it writes to do not exist earlier.
    std::function<void(DbColumn&)> fill;
    int precision = 10;
};

// Precision 20 gives a 21-byte buffer. The default of 10 would leave 11 bytes, too few for
// "99999999999" with its terminator, and put_text would fail the test.
Val text(const char* t) {
    return {t, SQL_VARCHAR, [t](DbColumn& c) { put_text(c, t); }, 20};
}
Val lng(SQLINTEGER n) {
    return {"long", SQL_INTEGER, [n](DbColumn& c) { put_long(c, n); }};
}
Val dbl(SQLDOUBLE d) {
    return {"double", SQL_DOUBLE, [d](DbColumn& c) { put_double(c, d); }};
}
// The type can be replaced by the older code for the same kind of value; the structure written is
// the same for both.
Val date(int y, int m, int d, int type = SQL_TYPE_DATE) {
    return {"date", type, [=](DbColumn& c) { put_date(c, y, m, d); }};
}
Val tim(int h, int mi, int s, int type = SQL_TYPE_TIME) {
    return {"time", type, [=](DbColumn& c) { put_time(c, h, mi, s); }};
}
Val stamp(int y, int m, int d, int h, int mi, int s, int type = SQL_TYPE_TIMESTAMP) {
    return {"timestamp", type, [=](DbColumn& c) { put_timestamp(c, y, m, d, h, mi, s); }};
}

class RptValueConv : public ::testing::Test {
  protected:
    // Each column lives on the heap, so a returned reference, and the text its GetString hands
    // out, stay valid when later calls make the vector grow. The fixture frees them all at the end
    // of the test.
    DbColumn& Make(const Val& v) {
        cols_.emplace_back(std::make_unique<DbColumn>());
        DbColumn& c = *cols_.back();
        setup_column(session_, c, v.sql_type, v.precision);
        v.fill(c);
        return c;
    }
    // Declared before cols_, so the columns are destroyed while their session still exists.
    DbSession session_;
    std::vector<std::unique_ptr<DbColumn>> cols_;
};

TEST_F(RptValueConv, GetDouble) {
    struct Case {
        Val v;
        int rc;
        double want;
    };
    // Dates and times become their digits read as a number: 2024-03-05 is 2024 * 10000 + 3 * 100 +
    // 5. A timestamp becomes seconds since 1970 instead, so one second into January 2 is 86400 +
    // 1. Text must be a number to its last character.
    const Case cases[] = {
        {text("12.5"), 0, 12.5},
        {text(" 12"), 0, 12}, // strtod skips leading blanks
        {text("12abc"), -1, 0},
        {text("1e999"), -1, 0}, // beyond double: errno
        {lng(-7), 0, -7},
        {dbl(0.1), 0, 0.1},
        {date(2024, 3, 5), 0, 20240305},
        {date(2024, 3, 5, SQL_DATE), 0, 20240305},
        {tim(12, 34, 56), 0, 123456},
        {tim(12, 34, 56, SQL_TIME), 0, 123456},
        {stamp(1970, 1, 2, 0, 0, 1), 0, 86401},
        {stamp(1970, 1, 2, 0, 0, 1, SQL_TIMESTAMP), 0, 86401},
        {stamp(1800, 1, 1, 0, 0, 0), -1, 0}, // before the calendar's range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.label);
        double got = -1;
        ASSERT_EQ(Make(c.v).GetDouble(&got), c.rc);
        // After a failure the output is not checked, so callers should go by the return code.
        if (c.rc == 0) {
            EXPECT_DOUBLE_EQ(got, c.want);
        }
    }
}

TEST_F(RptValueConv, GetLong) {
    struct Case {
        Val v;
        int rc;
        int want;
    };
    // Doubles are cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Text takes no trailing blank
    // and no fraction. The start of 2100 is 4102444800 seconds, above INT_MAX, although GetDouble
    // could hold it.
    const Case cases[] = {
        {text("42"), 0, 42},
        {text("-5"), 0, -5},
        {text("42 "), -1, 0},
        {text("4.5"), -1, 0},
        {text("99999999999"), -1, 0}, // beyond 32 bits, no wrap
        {lng(INT_MIN), 0, INT_MIN},
        {dbl(3.9), 0, 3},
        {dbl(-3.9), 0, -3},
        {dbl(1e12), -1, 0},
        {dbl(NAN), -1, 0},
        {date(2024, 3, 5), 0, 20240305},
        {tim(9, 8, 7), 0, 90807},
        {stamp(1970, 1, 2, 0, 0, 1), 0, 86401},
        {stamp(2100, 1, 1, 0, 0, 0), -1, 0}, // seconds beyond 32 bits fail instead of wrapping
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.label);
        int got = 0;
        ASSERT_EQ(Make(c.v).GetLong(&got), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST_F(RptValueConv, GetString) {
    struct Case {
        Val v;
        const char* want;
    };
    // Date and time parts are padded to fixed width: 9:08:07 is "090807" here but the number 90807
    // in GetLong. A double is rounded to a limited number of digits, so 0.1 does not show its
    // binary error.
    const Case cases[] = {
        {text("abc"), "abc"},
        {lng(-12), "-12"},
        {dbl(0.1), "0.1"},
        {dbl(1.0 / 3), "0.33333333333333"},
        {date(2024, 3, 5), "20240305"},
        {tim(9, 8, 7), "090807"},
        {stamp(2024, 3, 5, 9, 8, 7), "20240305090807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.label);
        const char* got = nullptr;
        ASSERT_EQ(Make(c.v).GetString(&got), 0);
        EXPECT_STREQ(got, c.want);
    }
}

TEST_F(RptValueConv, GetStringOfTextIsTheBufferAndEachValueKeepsItsOwnText) {
    DbColumn& t = Make(text("abc"));
    DbColumn& a = Make(lng(1));
    DbColumn& b = Make(lng(2));
    const char* s = nullptr;
    ASSERT_EQ(t.GetString(&s), 0);
    // Text is handed out without a copy, so the pointer shows whatever is written into the column
    // next.
    EXPECT_EQ(static_cast<const void*>(s), t.Val());
    const char *sa = nullptr, *sb = nullptr;
    ASSERT_EQ(a.GetString(&sa), 0);
    ASSERT_EQ(b.GetString(&sb), 0);
    EXPECT_STREQ(sa, "1"); // b's call does not overwrite a's text
    EXPECT_STREQ(sb, "2");
}

TEST_F(RptValueConv, TextFillingItsWholeBufferIsReadWithinIt) {
    DbColumn& c = Make(text(""));
    // Precision 20 makes the buffer 21 bytes, all of them filled here, and the indicator is set to
    // that full length. GetString must still return a terminated text of 21 sevens, and GetDouble
    // must stop at the same place.
    std::memset(c.ValPtr(), '7', static_cast<size_t>(c.ValSize())); // no terminator at all
    *c.IndPtr() = c.ValSize();
    const char* s = nullptr;
    ASSERT_EQ(c.GetString(&s), 0);
    EXPECT_EQ(std::string(s), std::string(static_cast<size_t>(c.ValSize()), '7'));
    double d = 0;
    EXPECT_EQ(c.GetDouble(&d), 0);
    EXPECT_DOUBLE_EQ(d, 777777777777777777777.0);
}

TEST_F(RptValueConv, GetTmFillsAllFields) {
    struct Case {
        Val v;
        int rc;
        int year, mon, mday, hour, min, sec, wday, yday;
    };
    // The fields follow struct tm: years from 1900, months and days of the year from 0, Sunday as
    // weekday 0. So 2024-03-05 is year 124, month 2, and day 31 + 29 + 4 = 64 of the year. Plain
    // numbers are taken as seconds since 1970 with the fraction dropped. A time alone falls on
    // 1970-01-01, a Thursday.
    const Case cases[] = {
        {lng(86400), 0, 70, 0, 2, 0, 0, 0, 5, 1},
        {dbl(86400.9), 0, 70, 0, 2, 0, 0, 0, 5, 1},
        {date(2024, 3, 5), 0, 124, 2, 5, 0, 0, 0, 2, 64},
        {tim(1, 2, 3), 0, 70, 0, 1, 1, 2, 3, 4, 0},
        {stamp(2000, 2, 29, 23, 59, 59), 0, 100, 1, 29, 23, 59, 59, 2, 59},
        {text("29.02.2000"), 0, 100, 1, 29, 0, 0, 0, 2, 59},
        {text("12:30"), 0, 70, 0, 1, 12, 30, 0, 4, 0},
        {text("2024-02-30"), -1, 0, 0, 0, 0, 0, 0, 0, 0},
        {dbl(1e300), -1, 0, 0, 0, 0, 0, 0, 0, 0},
        {dbl(-3e9), -1, 0, 0, 0, 0, 0, 0, 0, 0}, // before 1900
        {date(0, 0, 0), -1, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.label);
        struct tm got = {};
        ASSERT_EQ(Make(c.v).GetTm(&got), c.rc);
        // A refused value promises nothing about the fields.
        if (c.rc != 0)
            continue;
        EXPECT_EQ(got.tm_year, c.year);
        EXPECT_EQ(got.tm_mon, c.mon);
        EXPECT_EQ(got.tm_mday, c.mday);
        EXPECT_EQ(got.tm_hour, c.hour);
        EXPECT_EQ(got.tm_min, c.min);
        EXPECT_EQ(got.tm_sec, c.sec);
        EXPECT_EQ(got.tm_wday, c.wday);
        EXPECT_EQ(got.tm_yday, c.yday);
    }
}

TEST_F(RptValueConv, GetSecondsOfDatesAndTimes) {
    struct Case {
        Val v;
        int rc;
        rpt::DbSeconds want;
    };
    // A date stands for its midnight, so the day before 1970 is -86400, and a time alone counts
    // from midnight.
    const Case cases[] = {
        {date(1970, 1, 2), 0, 86400},
        {date(1969, 12, 31, SQL_DATE), 0, -86400},
        {tim(1, 0, 1), 0, 3601},
        {stamp(2000, 2, 29, 0, 0, 1), 0, 951782401},
        {date(3001, 1, 2), -1, -9999999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.label);
        rpt::DbSeconds got = 0;
        ASSERT_EQ(Make(c.v).GetSeconds(&got), c.rc);
        // Compared after a failure too: a date beyond the calendar must return -1 and also store
        // -9999999999 in the output.
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(RptValueConv, SetSecondsWritesEachType) {
    // The starting value is only a filler that chooses the type; SetSeconds replaces it.
    DbColumn& d = Make(date(1, 1, 1));
    // One hour past midnight: a date has no place for the hour, so only the day remains.
    ASSERT_EQ(d.SetSeconds(951782400 + 3600), 0);
    const char* s = nullptr;
    d.GetString(&s);
    EXPECT_STREQ(s, "20000229");

    DbColumn& t = Make(tim(0, 0, 0));
    // 3725 is 3600 + 2 * 60 + 5, hence 01:02:05.
    ASSERT_EQ(t.SetSeconds(3725), 0);
    t.GetString(&s);
    EXPECT_STREQ(s, "010205");
    ASSERT_EQ(t.SetSeconds(30 * 3600), 0); // a sum of times passes 23 hours
    t.GetString(&s);
    EXPECT_STREQ(s, "300000");
    // A time cannot lie before midnight, so negative seconds are refused, whereas GetSeconds
    // returns them for dates before 1970.
    EXPECT_EQ(t.SetSeconds(-1), -1);

    DbColumn& ts = Make(stamp(1, 1, 1, 1, 1, 1));
    // 45296 is 12 * 3600 + 34 * 60 + 56, and a timestamp keeps both the day and this time.
    ASSERT_EQ(ts.SetSeconds(951782400 + 45296), 0);
    ts.GetString(&s);
    EXPECT_STREQ(s, "20000229123456");
    EXPECT_EQ(ts.SetSeconds(40000000000LL), -1); // beyond the calendar
}

TEST_F(RptValueConv, TypeClasses) {
    struct Case {
        Val v;
        // Exactly one of the three is 1 in each row, so code that branches on the class finds one
        // match.
        int date_time, numeric, text;
    };
    // The last three rows give the type as a plain number and must fall into the date and time
    // class like the named types.
    const Case cases[] = {
        {text("x"), 0, 0, 1},
        {lng(1), 0, 1, 0},
        {dbl(1), 0, 1, 0},
        {date(2024, 1, 1), 1, 0, 0},
        {tim(1, 1, 1), 1, 0, 0},
        {stamp(2024, 1, 1, 0, 0, 0), 1, 0, 0},
        {date(2024, 1, 1, 9), 1, 0, 0},
        {tim(1, 1, 1, 10), 1, 0, 0},
        {stamp(2024, 1, 1, 0, 0, 0, 11), 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.label);
        DbColumn& col = Make(c.v);
        EXPECT_EQ(col.IsDateTime(), c.date_time);
        EXPECT_EQ(col.IsNumeric(), c.numeric);
        EXPECT_EQ(col.IsText(), c.text);
    }
}

} // namespace
