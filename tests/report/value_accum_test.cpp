// The aggregate accumulator row by row: COUNT, SUM, AVG, MIN and MAX over every binding type with
// NULLs, text minima and maxima by bytes, date and time sums and averages in their own type,
// integer sums beyond 32 bits, the reset after a break.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "report/odbc/session.h"
#include "report/odbc/value_accum.h"
#include "report/value_fixture.h"

namespace {

using rpt::CalcAccumulator;
using rpt::DbColumn;
using rpt::DbSession;
using namespace rpt_test;

using Fill = std::function<void(DbColumn&)>;

// A row is kept as a function, because the case table is built before there is a column to write
// to. Feed::Add runs it later on its own column.
Fill null() {
    return [](DbColumn& c) { put_null(c); };
}
Fill lng(SQLINTEGER n) {
    return [n](DbColumn& c) { put_long(c, n); };
}
Fill dbl(SQLDOUBLE d) {
    return [d](DbColumn& c) { put_double(c, d); };
}
Fill txt(const char* t) {
    return [t](DbColumn& c) { put_text(c, t); };
}
Fill date(int y, int m, int d) {
    return [=](DbColumn& c) { put_date(c, y, m, d); };
}
Fill tim(int h, int mi, int s) {
    return [=](DbColumn& c) { put_time(c, h, mi, s); };
}
Fill stamp(int y, int m, int d, int h, int mi, int s) {
    return [=](DbColumn& c) { put_timestamp(c, y, m, d, h, mi, s); };
}

// A column of sql_type and an accumulator of function over it, fed row by row.
class Feed {
  public:
    // COUNT gets a four-byte long whatever the column holds. The value functions take the column's
    // own binding type and size, which Text() relies on when it copies the result. A rule without
    // a function is left unprepared.
    Feed(int function, int sql_type, int precision = 10) : function_(function) {
        setup_column(session_, col_, sql_type, precision);
        if (function == rpt::CALC_COUNT)
            acc_.Prepare(SQL_C_LONG, 4);
        else if (function != rpt::CALC_NONE)
            acc_.Prepare(col_.ValType(), col_.ValSize());
    }
    // Each row overwrites the same column buffer, so the accumulator has to take what it needs
    // before the next call. The accumulator's own return code is passed on, so a test can expect a
    // refusal.
    int Add(const Fill& row) {
        row(col_);
        return acc_.Add(function_, col_);
    }
    void AddAll(const std::vector<Fill>& rows) {
        // A failed ASSERT here leaves only AddAll; the calling test carries on with the rows added
        // so far.
        for (const Fill& r : rows)
            ASSERT_EQ(Add(r), 0);
    }
    // The accumulated value (AVG: the average) as the value's own text.
    std::string Text() {
        // The result is formatted through a second column of the same type, so col_ stays as the
        // last row left it. Setup leaves the indicator at the buffer size, so the copied bytes are
        // read as a value and not as NULL. The copy takes the column's full size from the
        // accumulator: call this only for functions prepared with the column's type, not for COUNT
        // or a rule without a function.
        DbColumn shown;
        setup_column(session_, shown, col_.SqlType(), col_.Precision());
        const void* v = function_ == rpt::CALC_AVG ? acc_.Avg() : acc_.Buf();
        std::memcpy(shown.ValPtr(), v, static_cast<size_t>(col_.ValSize()));
        const char* s = nullptr;
        shown.GetString(&s);
        return s;
    }
    CalcAccumulator& acc() { return acc_; }

  private:
    // Declared before col_, so the session is built first and outlives the column set up with it.
    DbSession session_;
    DbColumn col_;
    CalcAccumulator acc_;
    int function_;
};

// One aggregate over one list of rows, each run with a fresh Feed.
struct Case {
    const char* label;
    int function;
    int sql_type;
    std::vector<Fill> rows;
    // Rows that are not NULL; NULL rows are passed over by the count and by the divisor of AVG.
    int count;
    const char* want; // the value's text; null: the aggregate is NULL
};

TEST(RptCalcAccum, AggregatesOverEachTypeWithNulls) {
    using namespace rpt;
    // Worked values: -3 and -4 average to -3 because -7 / 2 truncates toward zero. 1970-01-02 plus
    // 1970-01-03 is 86400 + 172800 = 259200 seconds, which is 1970-01-04. 20:00 plus 5:30 gives
    // 25:30, with no wrap at midnight. The mean of January 1 and 4 is January 2 at noon, and a
    // date drops the noon. Forty times 2024-06-15 adds up to a day after the year 4000: the sum is
    // NULL, yet the average of the same rows is still right.
    const Case cases[] = {
        {"SUM long", CALC_SUM, SQL_INTEGER, {lng(3), null(), lng(4)}, 2, "7"},
        {"AVG long truncates", CALC_AVG, SQL_INTEGER, {lng(3), null(), lng(4)}, 2, "3"},
        {"AVG long negative", CALC_AVG, SQL_INTEGER, {lng(-3), lng(-4)}, 2, "-3"},
        {"SUM double", CALC_SUM, SQL_DOUBLE, {dbl(3), null(), dbl(4)}, 2, "7"},
        {"AVG double", CALC_AVG, SQL_DOUBLE, {dbl(3), null(), dbl(4)}, 2, "3.5"},
        {"SUM ending in NULL", CALC_SUM, SQL_INTEGER, {lng(3), lng(4), null()}, 2, "7"},
        {"SUM of NULLs", CALC_SUM, SQL_INTEGER, {null(), null()}, 0, nullptr},
        {"AVG of NULLs", CALC_AVG, SQL_DOUBLE, {null()}, 0, nullptr},
        {"MIN long", CALC_MIN, SQL_INTEGER, {lng(5), null(), lng(-2), lng(7)}, 3, "-2"},
        {"MAX long", CALC_MAX, SQL_INTEGER, {lng(5), null(), lng(-2), lng(7)}, 3, "7"},
        {"MIN double", CALC_MIN, SQL_DOUBLE, {dbl(0.5), dbl(-0.25), null()}, 2, "-0.25"},
        {"MAX double", CALC_MAX, SQL_DOUBLE, {null(), dbl(0.5), dbl(-0.25)}, 2, "0.5"},
        {"MIN text", CALC_MIN, SQL_VARCHAR, {txt("b"), txt("ab"), null(), txt("b ")}, 3, "ab"},
        {"MAX text", CALC_MAX, SQL_VARCHAR, {txt("b"), txt("ab"), null(), txt("b ")}, 3, "b "},
        {"MAX text by unsigned bytes", CALC_MAX, SQL_VARCHAR, {txt("z"), txt("\xe9t\xe9")}, 2, "\xe9t\xe9"},
        {"MIN text empty", CALC_MIN, SQL_VARCHAR, {txt("a"), txt("")}, 2, ""},
        {"MIN of NULLs", CALC_MIN, SQL_VARCHAR, {null()}, 0, nullptr},
        {"MIN date", CALC_MIN, SQL_TYPE_DATE, {date(2024, 3, 1), date(2023, 12, 31), null()}, 2, "20231231"},
        {"MAX date", CALC_MAX, SQL_TYPE_DATE, {date(2024, 3, 1), date(2023, 12, 31)}, 2, "20240301"},
        {"MIN time", CALC_MIN, SQL_TYPE_TIME, {tim(10, 0, 0), tim(9, 59, 59)}, 2, "095959"},
        {"MAX timestamp",
         CALC_MAX,
         SQL_TYPE_TIMESTAMP,
         {stamp(2024, 1, 1, 23, 0, 0), stamp(2024, 1, 2, 1, 0, 0), stamp(2023, 12, 31, 0, 0, 0)},
         3,
         "20240102010000"},
        {"SUM date as seconds", CALC_SUM, SQL_TYPE_DATE, {date(1970, 1, 2), date(1970, 1, 3)}, 2, "19700104"},
        {"SUM time", CALC_SUM, SQL_TYPE_TIME, {tim(20, 0, 0), null(), tim(5, 30, 0)}, 2, "253000"},
        {"AVG date", CALC_AVG, SQL_TYPE_DATE, {date(2024, 1, 1), date(2024, 1, 4)}, 2, "20240102"},
        {"AVG date over many rows", CALC_AVG, SQL_TYPE_DATE, std::vector<Fill>(40, date(2024, 6, 15)), 40,
         "20240615"},
        {"AVG time", CALC_AVG, SQL_TYPE_TIME, {tim(1, 0, 0), tim(2, 0, 1)}, 2, "013000"},
        {"AVG timestamp",
         CALC_AVG,
         SQL_TYPE_TIMESTAMP,
         {stamp(2024, 1, 1, 0, 0, 0), null(), stamp(2024, 1, 1, 12, 0, 1)},
         2,
         "20240101060000"},
        {"SUM date beyond the calendar", CALC_SUM, SQL_TYPE_DATE, std::vector<Fill>(40, date(2024, 6, 15)),
         40, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Precision 20 matters to the text rows only, which get a 21-byte buffer.
        Feed f(c.function, c.sql_type, 20);
        f.AddAll(c.rows);
        EXPECT_EQ(f.acc().Count(), c.count);
        // For a NULL aggregate the indicator is the whole result, so the buffer is not formatted.
        if (c.want == nullptr) {
            EXPECT_EQ(f.acc().Len(), SQL_NULL_DATA);
            continue;
        }
        EXPECT_NE(f.acc().Len(), SQL_NULL_DATA);
        EXPECT_EQ(f.Text(), c.want);
    }
}

TEST(RptCalcAccum, CountIsNeverNull) {
    Feed f(rpt::CALC_COUNT, SQL_VARCHAR);
    EXPECT_EQ(f.acc().Len(), SQL_NULL_DATA); // nothing fetched yet
    f.AddAll({null(), null()});
    // Two NULL rows leave the count at 0, but the indicator now says four bytes: a COUNT of 0 is a
    // value, unlike a SUM over the same rows.
    EXPECT_EQ(f.acc().Count(), 0);
    EXPECT_EQ(f.acc().Len(), 4);
    f.AddAll({txt("x"), null(), txt("")});
    // Read straight from the buffer, since Text() would copy the text column's 11 bytes out of a
    // four-byte long. The empty text counts as a value, so "x" and "" make 2.
    SQLINTEGER n = -1;
    std::memcpy(&n, f.acc().Buf(), sizeof n);
    EXPECT_EQ(n, 2);
}

TEST(RptCalcAccum, RuleWithoutFunctionOnlyCounts) {
    Feed f(rpt::CALC_NONE, SQL_INTEGER);
    f.AddAll({lng(1), null(), lng(2)});
    EXPECT_EQ(f.acc().Count(), 2);
    // No Prepare was called for this function, so there is no buffer and the indicator stays NULL
    // although two values were counted.
    EXPECT_EQ(f.acc().Buf(), nullptr);
    EXPECT_EQ(f.acc().Len(), SQL_NULL_DATA);
}

TEST(RptCalcAccum, SumAndAvgOfTextFail) {
    for (int function : {rpt::CALC_SUM, rpt::CALC_AVG}) {
        Feed f(function, SQL_VARCHAR);
        EXPECT_EQ(f.Add(txt("1")), -1);
        // Even a NULL row is refused, so the answer depends on the column's type and not on the
        // row's value.
        EXPECT_EQ(f.Add(null()), -1);
    }
}

TEST(RptCalcAccum, IntegerSumBeyond32BitsIsNullWhileAvgStaysRight) {
    Feed sum(rpt::CALC_SUM, SQL_INTEGER);
    sum.AddAll({lng(INT_MAX), lng(1)});
    EXPECT_EQ(sum.acc().Len(), SQL_NULL_DATA); // not a wrapped negative sum
    // INT_MAX + 1 - 5 fits again, so the running total must be held wider than 32 bits and the
    // NULL must follow the current total instead of sticking.
    sum.AddAll({lng(-5)});
    EXPECT_EQ(sum.Text(), std::to_string(INT_MAX - 4));

    Feed avg(rpt::CALC_AVG, SQL_INTEGER);
    // The total is 4294967294, too large for the result type, but half of it is INT_MAX again.
    avg.AddAll({lng(INT_MAX), lng(INT_MAX)});
    EXPECT_EQ(avg.Text(), std::to_string(INT_MAX));
}

TEST(RptCalcAccum, ResetStartsAgain) {
    Feed f(rpt::CALC_SUM, SQL_DOUBLE);
    f.AddAll({dbl(2), dbl(3)});
    // Without the reset the next row would give 6 instead of 1.
    f.acc().Reset();
    EXPECT_EQ(f.acc().Count(), 0);
    EXPECT_EQ(f.acc().Len(), SQL_NULL_DATA);
    f.AddAll({dbl(1)});
    EXPECT_EQ(f.Text(), "1");

    Feed a(rpt::CALC_AVG, SQL_TYPE_DATE);
    a.AddAll({date(2024, 1, 1)});
    // A date average keeps a total in seconds and a count. If either survived the reset, the
    // result would not be exactly the second date.
    a.acc().Reset();
    a.AddAll({date(2000, 2, 29)});
    EXPECT_EQ(a.Text(), "20000229");
}

} // namespace
