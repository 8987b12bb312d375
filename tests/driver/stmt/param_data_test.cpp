// A parameter's own buffers: data supplied at execution in pieces, fixed-size values copied at
// once, rebinding, memory running out, native lengths that differ from a value's layout, and
// numbers under a decimal-comma locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/alloc_seam.h"
#include "driver/stmt/param_fixture.h"
#include "driver/stmt/param_values.h"
#include "support/german_locale.h"

namespace {

using namespace vrexdrv;
using namespace param_test;

// Binds parameter number 1 as input with column size, decimal digits and buffer length all 0. The
// parameter keeps the pointer to the indicator, so a test can change that variable between
// conversions and the next one sees the new state.
Parameter Bound(int32_t c_type, void* value, SQLLEN* indicator, int32_t sql_type) {
    return Parameter(c_type, value, indicator, 1, 0, SQL_PARAM_INPUT, 0, sql_type, 0);
}

// Converts the parameter in place, so collected data, flags and the wire value carry over from one
// call to the next. The diagnostic queue is new each time, so the outcome holds only what this
// conversion reported.
Outcome ConvertNow(Parameter& p, const int16_t (&native)[NL_COUNT] = kServerNative) {
    DiagQueue diag;
    const SQLRETURN rc = p.Convert(diag, native);
    return Take(p, diag, rc);
}

TEST(ParamData, PiecesAreCollectedInOrder) {
    SQLLEN ind = SQL_DATA_AT_EXEC;
    char token[4] = "tok";
    Parameter p(SQL_C_CHAR, token, &ind, 1, 0, SQL_PARAM_INPUT, 0, SQL_VARCHAR, 99);
    p.ResetData(nullptr);
    ASSERT_EQ(p.AppendData("ab", 2), 1);
    // SQL_NTS makes the piece end at its terminator, so "cd" adds 2 bytes to the 2 already held.
    ASSERT_EQ(p.AppendData("cd", SQL_NTS), 1);
    // The collected count has taken the place of the 99 given at binding.
    EXPECT_EQ(p.buffer_length, 4);
    EXPECT_TRUE(p.flags & Parameter::kOwnsBuffer);
    // Pieces go into a buffer the parameter owns. The bound pointer still names the token, which
    // the application needs to recognise the parameter.
    EXPECT_EQ(p.bound_value, token);
    EXPECT_EQ(ConvertNow(p).wire, WireText("abcd"));
    // The count, not a terminator, bounds collected bytes.
    ASSERT_EQ(p.AppendData("\0e", 2), 1);
    // Converting does not use up the collected bytes, so this piece extends them from 4 to 6. The
    // explicit length is needed because a plain literal would end at the embedded zero.
    EXPECT_EQ(ConvertNow(p).wire, WireText(std::string_view("abcd\0e", 6)));
    // A negative length other than SQL_NTS is refused with -1, and the bytes already collected
    // stay as they were.
    EXPECT_EQ(p.AppendData("x", -4), -1);
    EXPECT_EQ(p.buffer_length, 6);
}

// The value is the bytes collected, whatever length SQL_LEN_DATA_AT_EXEC(n) announced; for a long
// parameter the length bounds what may be sent: more is refused with 22001, never cut.
TEST(ParamData, LenDataAtExecSendsTheBytesCollected) {
    struct Row {
        int32_t sql_type;
        SQLLEN indicator;
        bool refused;
    };
    // Each row collects the same 4 bytes. A long parameter announced with 3 is refused because 4 >
    // 3, while 4 and 10 leave room. The VARCHAR and CHAR rows pass even with 0 announced.
    const Row rows[] = {
        {SQL_VARCHAR, SQL_LEN_DATA_AT_EXEC(0), false},
        {SQL_VARCHAR, SQL_LEN_DATA_AT_EXEC(2), false},
        {SQL_CHAR, SQL_LEN_DATA_AT_EXEC(1), false},
        {SQL_LONGVARCHAR, SQL_LEN_DATA_AT_EXEC(0), true},
        {SQL_LONGVARCHAR, SQL_LEN_DATA_AT_EXEC(3), true},
        {SQL_LONGVARCHAR, SQL_LEN_DATA_AT_EXEC(4), false},
        {SQL_LONGVARCHAR, SQL_LEN_DATA_AT_EXEC(10), false},
        // Clamped to 32 bits: n = 2147483548.
        {SQL_LONGVARCHAR, std::numeric_limits<SQLLEN>::min(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.sql_type) + " " + std::to_string(r.indicator));
        SQLLEN ind = r.indicator;
        Parameter p = Bound(SQL_C_BINARY, nullptr, &ind, r.sql_type);
        ASSERT_EQ(p.AppendData("ab", 2), 1);
        ASSERT_EQ(p.AppendData("cd", 2), 1);
        EXPECT_EQ(p.ExceedsAnnouncedLength(), r.refused);
        // The conversion makes the length check itself, so a caller that never asks
        // ExceedsAnnouncedLength still gets the error.
        const Outcome out = ConvertNow(p);
        if (r.refused) {
            EXPECT_EQ(out.rc, SQL_ERROR);
            EXPECT_EQ(out.sqlstate, "22001");
            EXPECT_TRUE(out.is_null);
        } else {
            EXPECT_EQ(out.rc, SQL_SUCCESS) << out.text;
            EXPECT_EQ(out.wire, WireText("abcd"));
        }
    }
    // A value of fixed size into a long parameter has no length of its own to exceed.
    SQLLEN ind = SQL_LEN_DATA_AT_EXEC(0);
    int32_t number = 7;
    Parameter fixed = Bound(SQL_C_SLONG, nullptr, &ind, SQL_LONGVARCHAR);
    // -1 means that no announced length applies. Without it, the 4 bytes copied below would count
    // as exceeding the announced 0.
    EXPECT_EQ(fixed.AnnouncedLongLength(), -1);
    ASSERT_EQ(fixed.CopyFixedData(&number), 1);
    EXPECT_FALSE(fixed.ExceedsAnnouncedLength());
}

TEST(ParamData, DataAtExecCountOfMinusOneReadsUpToTheTerminator) {
    SQLLEN ind = SQL_DATA_AT_EXEC;
    char text[] = "xyz";
    // No data is supplied here and ResetData is not called, so the value still points at the bound
    // text. With a buffer length of -1 it is read to its terminator, giving "xyz"; a length of 2
    // gives "xy".
    Parameter p(SQL_C_CHAR, text, &ind, 1, 0, SQL_PARAM_INPUT, 0, SQL_CHAR, -1);
    EXPECT_EQ(ConvertNow(p).wire, WireText("xyz"));
    p.buffer_length = 2;
    EXPECT_EQ(ConvertNow(p).wire, WireText("xy"));
}

TEST(ParamData, DataAtExecWithoutDataOrWithNullIsNull) {
    SQLLEN ind = SQL_DATA_AT_EXEC;
    char buffer[8] = "abc";
    Parameter p = Bound(SQL_C_CHAR, buffer, &ind, SQL_CHAR);
    // Clears the value but not the binding. Without this step the conversion would read "abc" from
    // the bound buffer instead of sending NULL.
    p.ResetData(nullptr);
    Outcome out = ConvertNow(p);
    EXPECT_EQ(out.rc, SQL_SUCCESS);
    EXPECT_TRUE(out.is_null);
    EXPECT_TRUE(out.wire.empty());

    ASSERT_EQ(p.AppendData("xy", 2), 1);
    // The indicator is read when converting, so setting it to NULL after data has arrived still
    // wins, and the collected "xy" is dropped.
    ind = SQL_NULL_DATA;
    out = ConvertNow(p);
    EXPECT_TRUE(out.is_null);
    EXPECT_FALSE(p.flags & Parameter::kOwnsBuffer);
    // NULL is sent, and the value points at the application's buffer again, not at nothing.
    EXPECT_EQ(p.value, buffer);
}

// A NULL indicator sends NULL for that execution only: the next one reads the bound buffer again,
// and so does one after data supplied at execution.
TEST(ParamData, NullIndicatorLeavesTheBindingAsBound) {
    char text[8] = "abc";
    int32_t number = 42;
    struct Case {
        int32_t c_type;
        void* buffer;
        SQLLEN length;
        int32_t sql_type;
        Bytes wire;
    };
    const Case cases[] = {
        {SQL_C_CHAR, text, SQL_NTS, SQL_VARCHAR, WireText("abc")},
        {SQL_C_SLONG, &number, 0, SQL_INTEGER, Of<int32_t>(42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c_type);
        SQLLEN ind = SQL_NULL_DATA;
        Parameter p = Bound(c.c_type, c.buffer, &ind, c.sql_type);
        EXPECT_TRUE(ConvertNow(p).is_null);
        ind = c.length;
        Outcome out = ConvertNow(p);
        EXPECT_FALSE(out.is_null);
        EXPECT_EQ(out.wire, c.wire);

        ind = SQL_DATA_AT_EXEC;
        p.ResetData(nullptr);
        // Supplies data by whichever route the C type uses: two bytes appended for text, or
        // exactly four copied for the integer. Both differ from the bound value, so the next check
        // can tell which source was read.
        ASSERT_EQ(p.AppendsData() ? p.AppendData("zz", 2) : p.CopyFixedData("zzzz"), 1);
        EXPECT_NE(ConvertNow(p).wire, c.wire);
        // An ordinary length in the indicator sends the conversion back to the bound buffer, even
        // though data supplied at execution was used just before.
        ind = c.length;
        EXPECT_EQ(ConvertNow(p).wire, c.wire);
    }
}

TEST(ParamData, FixedValueIsCopiedSoTheApplicationMayReuseItsBuffer) {
    SQLLEN ind = SQL_DATA_AT_EXEC;
    int32_t app = 42;
    Parameter p = Bound(SQL_C_SLONG, &app, &ind, SQL_INTEGER);
    EXPECT_FALSE(p.AppendsData());
    ASSERT_EQ(p.FixedDataSize(), 4u);
    ASSERT_EQ(p.CopyFixedData(&app), 1);
    // The copy was taken while the variable held 42, so this change must not reach the wire.
    app = 7;
    EXPECT_EQ(ConvertNow(p).wire, Of<int32_t>(42));
    // A second value replaces the first rather than extending it.
    ASSERT_EQ(p.CopyFixedData(&app), 1);
    EXPECT_EQ(p.buffer_length, 4);
    EXPECT_EQ(ConvertNow(p).wire, Of<int32_t>(7));
}

TEST(ParamData, WhichTypesCollectPiecesAndTheSizeOfTheOthers) {
    struct Row {
        int32_t c_type;
        int32_t sql_type;
        bool appends;
        uint32_t size;
    };
    // An explicit C type decides alone, so SQL_C_CHAR collects pieces even for an integer column.
    // SQL_C_DEFAULT follows the SQL type: a long text collects, a SMALLINT takes 2 bytes. Types
    // that collect report size 0.
    const Row rows[] = {
        {SQL_C_CHAR, SQL_INTEGER, true, 0},        {SQL_C_BINARY, SQL_VARCHAR, true, 0},
        {SQL_C_DEFAULT, SQL_LONGVARCHAR, true, 0}, {SQL_C_DEFAULT, SQL_TYPE_TIMESTAMP, false, 16},
        {SQL_C_DEFAULT, SQL_SMALLINT, false, 2},   {SQL_C_BIT, SQL_BIT, false, 1},
        {SQL_C_USHORT, SQL_INTEGER, false, 2},     {SQL_C_FLOAT, SQL_DOUBLE, false, 4},
        {SQL_C_UBIGINT, SQL_DOUBLE, false, 8},     {SQL_C_TYPE_DATE, SQL_DATE, false, 6},
        {SQL_C_TIME, SQL_TIME, false, 6},          {SQL_C_TIMESTAMP, SQL_CHAR, false, 16},
    };
    for (const Row& r : rows) {
        Parameter p = Bound(r.c_type, nullptr, nullptr, r.sql_type);
        EXPECT_EQ(p.AppendsData(), r.appends) << r.c_type << " " << r.sql_type;
        EXPECT_EQ(p.FixedDataSize(), r.size) << r.c_type << " " << r.sql_type;
    }
}

TEST(ParamData, IndicatorStatesSeenByTheExecution) {
    SQLLEN ind = SQL_IGNORE;
    Parameter p = Bound(SQL_C_CHAR, nullptr, &ind, SQL_CHAR);
    EXPECT_TRUE(p.IsIgnored());
    EXPECT_FALSE(p.NeedsDataAtExec());
    for (SQLLEN dae :
         {SQLLEN{SQL_DATA_AT_EXEC}, SQLLEN{SQL_LEN_DATA_AT_EXEC(0)}, SQLLEN{SQL_LEN_DATA_AT_EXEC(500)}}) {
        ind = dae;
        EXPECT_TRUE(p.NeedsDataAtExec()) << dae;
        EXPECT_FALSE(p.IsIgnored());
    }
    // SQL_LEN_DATA_AT_EXEC(n) is -n - 100, so -100 is the highest value of that range and -99 lies
    // just outside it. SQL_NTS (-3) and SQL_NULL_DATA (-1) sit next to SQL_DATA_AT_EXEC (-2) and
    // must not be taken for it.
    for (SQLLEN plain : {SQLLEN{0}, SQLLEN{SQL_NTS}, SQLLEN{SQL_NULL_DATA}, SQLLEN{-99}}) {
        ind = plain;
        EXPECT_FALSE(p.NeedsDataAtExec()) << plain;
    }
    // A parameter bound without an indicator has nothing to read, and both questions answer false.
    Parameter none = Bound(SQL_C_CHAR, nullptr, nullptr, SQL_CHAR);
    EXPECT_FALSE(none.IsIgnored());
    EXPECT_FALSE(none.NeedsDataAtExec());
}

TEST(ParamData, RebindDropsTheValueAndCollectedData) {
    SQLLEN ind = SQL_DATA_AT_EXEC;
    Parameter p = Bound(SQL_C_CHAR, nullptr, &ind, SQL_VARCHAR);
    ASSERT_EQ(p.AppendData("abc", 3), 1);
    // Converting first gives the parameter both a wire value and a collected buffer, so the rebind
    // has each of them to drop.
    ASSERT_EQ(ConvertNow(p).rc, SQL_SUCCESS);
    ASSERT_NE(p.wire_value, nullptr);

    int16_t v = 5;
    SQLLEN ind2 = 0;
    p.Rebind(SQL_C_SSHORT, &v, &ind2, 3, 10, SQL_PARAM_INPUT, 2, SQL_INTEGER, 2);
    EXPECT_EQ(p.wire_value, nullptr);
    EXPECT_EQ(p.wire_length, 0u);
    EXPECT_FALSE(p.flags & Parameter::kOwnsBuffer);
    EXPECT_EQ(p.value, &v);
    EXPECT_EQ(p.bound_value, &v);
    EXPECT_EQ(p.indicator, &ind2);
    EXPECT_EQ(p.number, 3);
    EXPECT_EQ(p.column_size, 10u);
    EXPECT_EQ(p.decimal_digits, 2);
    EXPECT_EQ(p.sql_type, SQL_INTEGER);
    EXPECT_EQ(p.buffer_length, 2);
    // The new binding is usable at once: the 16-bit 5 is widened to the 4-byte integer of the SQL
    // type.
    EXPECT_EQ(ConvertNow(p).wire, Of<int32_t>(5));
}

TEST(ParamData, AFailedConversionLeavesNoEarlierValue) {
    int32_t v = 70000;
    Parameter p = Bound(SQL_C_SLONG, &v, nullptr, SQL_INTEGER);
    ASSERT_EQ(ConvertNow(p).wire, Of<int32_t>(70000));
    // 70000 fits an INTEGER but not a SMALLINT, whose highest value is 32767, so the same
    // parameter now fails after having succeeded.
    p.sql_type = SQL_SMALLINT;
    const Outcome out = ConvertNow(p);
    EXPECT_EQ(out.rc, SQL_ERROR);
    EXPECT_EQ(out.text, "whole digits lost");
    // The wire value of the first conversion must be gone, or a caller could send the old 70000
    // after an error.
    EXPECT_EQ(p.wire_value, nullptr);
    EXPECT_TRUE(p.IsNull());
}

TEST(ParamData, MemoryRunningOut) {
    int32_t v = 3;
    Parameter p = Bound(SQL_C_SLONG, &v, nullptr, SQL_INTEGER);
    // Makes the next allocation fail. The call with 0 after the conversion turns this off again
    // before anything is checked.
    alloc_seam_fail_nth(1);
    Outcome out = ConvertNow(p);
    alloc_seam_fail_nth(0);
    EXPECT_EQ(out.rc, SQL_ERROR);
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.sqlstate, "HY001");
    EXPECT_EQ(out.native, 3008);
    EXPECT_EQ(out.text, "memory allocation failed");
    EXPECT_TRUE(out.is_null);
    EXPECT_EQ(p.wire_value, nullptr);
    EXPECT_EQ(p.wire_length, 0u);

    SQLLEN ind = SQL_DATA_AT_EXEC;
    Parameter q = Bound(SQL_C_CHAR, nullptr, &ind, SQL_CHAR);
    ASSERT_EQ(q.AppendData("ab", 2), 1);
    alloc_seam_fail_nth(1);
    // 0 reports lost memory, as distinct from -1 for a bad length. The failed piece leaves the
    // earlier 2 bytes intact and still convertible.
    EXPECT_EQ(q.AppendData("cd", 2), 0);
    alloc_seam_fail_nth(0);
    EXPECT_EQ(q.buffer_length, 2);
    EXPECT_EQ(ConvertNow(q).wire, WireText("ab"));
}

TEST(ParamData, NativeLengthOtherThanTheLayoutIsRefused) {
    struct Row {
        int32_t c_type;
        Bytes value;
        int32_t sql_type;
        int index;
    };
    const Row rows[] = {
        {SQL_C_SLONG, Of<int32_t>(1), SQL_INTEGER, NL_INTEGER},
        {SQL_C_SSHORT, Of<int16_t>(1), SQL_SMALLINT, NL_SMALLINT},
        {SQL_C_STINYINT, Of<int8_t>(1), SQL_TINYINT, NL_TINYINT},
        {SQL_C_BIT, Of<uint8_t>(1), SQL_BIT, NL_BIT},
        {SQL_C_DOUBLE, Of(1.0), SQL_DOUBLE, NL_DOUBLE},
        {SQL_C_DEFAULT, Of(1.0), SQL_FLOAT, NL_FLOAT},
        {SQL_C_CHAR, Chars("2024-01-05"), SQL_TYPE_DATE, NL_DATE},
        {SQL_C_TIME, Of(TimeValue{1, 2, 3}), SQL_TIME, NL_TIME},
        {SQL_C_TIMESTAMP, Of(TimestampValue{2024, 1, 5, 10, 20, 30, 0}), SQL_TIMESTAMP, NL_TIMESTAMP},
    };
    for (const Row& r : rows) {
        // One byte too short and one too long are both tried, so an INTEGER, laid out in 4 bytes,
        // is offered as 3 and as 5.
        for (int delta : {-1, 1}) {
            int16_t native[NL_COUNT];
            // Works on a copy of the server's lengths, so only the entry under test is wrong and
            // the shared table stays unchanged for other tests.
            std::memcpy(native, kServerNative, sizeof native);
            native[r.index] = static_cast<int16_t>(native[r.index] + delta);
            const SQLLEN nts = SQL_NTS;
            const Outcome out = Convert(r.c_type, r.sql_type, r.value, &nts, native);
            EXPECT_EQ(out.rc, SQL_ERROR) << r.sql_type << " " << delta;
            EXPECT_EQ(out.sqlstate, "07006");
            EXPECT_EQ(out.native, 1027);
            EXPECT_EQ(out.text, "requested conversion not supported");
            EXPECT_TRUE(out.wire.empty());
            // Texts and NULL values carry no fixed layout.
            EXPECT_EQ(Convert(r.c_type, SQL_VARCHAR, r.value, &nts, native).rc, SQL_SUCCESS) << r.sql_type;
            const SQLLEN null = SQL_NULL_DATA;
            EXPECT_TRUE(Convert(r.c_type, r.sql_type, r.value, &null, native).is_null);
        }
    }
}

TEST(ParamData, NumbersIgnoreADecimalCommaLocale) {
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "no German locale could be built";
    // The locale belongs to the whole process. All four conversions run before it is set back to
    // "C", and their outcomes are checked only afterwards, so a failed check cannot leave it
    // changed for later tests.
    ASSERT_NE(std::setlocale(LC_ALL, vrex_test::kGermanLocale), nullptr);
    const SQLLEN nts = SQL_NTS;
    const Outcome text = Convert(SQL_C_DOUBLE, SQL_CHAR, Of(1.5), &nts);
    const Outcome number = Convert(SQL_C_CHAR, SQL_DOUBLE, Chars("1.5"), &nts);
    const Outcome comma = Convert(SQL_C_CHAR, SQL_DOUBLE, Chars("1,5"), &nts);
    const Outcome bit = Convert(SQL_C_CHAR, SQL_BIT, Chars("1.0"), &nts);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text.wire, WireText("1.50000000000000000"));
    EXPECT_EQ(number.wire, Of(1.5));
    // The comma is refused although it is the decimal sign of the active locale.
    EXPECT_EQ(comma.sqlstate, "22018");
    // A parser that followed the locale would stop at the point in "1.0"; here the whole text is
    // read as 1.
    EXPECT_EQ(bit.wire, Of<uint8_t>(1));
}

} // namespace
