// Result columns: the SQL type table of the set-up with its traces and refusals, buffers, and the
// previous-value protocol with NULLs (changes and repeat flags row by row).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/value.h"
#include "report/rpt_trace.h"
#include "report/value_fixture.h"

namespace {

using rpt::DbColumn;
using rpt::DbSession;
using namespace rpt_test;

// The state before any Setup: type 0, no buffers, and an indicator that already reads as NULL.
TEST(RptColumn, NewColumnIsEmptyWithNullIndicator) {
    DbColumn c;
    EXPECT_EQ(c.ValLen(), SQL_NULL_DATA);
    EXPECT_EQ(c.Val(), nullptr);
    EXPECT_EQ(c.Title(), nullptr);
    EXPECT_EQ(c.ValType(), 0);
    EXPECT_EQ(c.DispWidth(), 0);
}

TEST(RptColumn, SetupChoosesBindingByType) {
    struct Case {
        int sql_type;
        int precision;
        int val_type;
        // Text needs the precision plus one byte for the terminator, so 20 gives 21. A negative
        // precision counts as 0 and leaves one byte, and a huge one is capped at 1048576 bytes.
        // Other types take the size of their C type whatever the precision.
        int val_size;
        // The older and newer date and time codes trace under the same name, although each keeps
        // its own binding type.
        const char* trace_name;
    };
    const Case cases[] = {
        {SQL_CHAR, 5, SQL_C_CHAR, 6, "SQL_CHAR"},
        {SQL_VARCHAR, 20, SQL_C_CHAR, 21, "SQL_VARCHAR"},
        {SQL_LONGVARCHAR, 100, SQL_C_CHAR, 101, "SQL_LONGVARCHAR"},
        {SQL_LONGVARCHAR, 2147483647, SQL_C_CHAR, 1 << 20, "SQL_LONGVARCHAR"}, // capped
        {SQL_CHAR, -3, SQL_C_CHAR, 1, "SQL_CHAR"},
        {SQL_NUMERIC, 10, SQL_C_DOUBLE, 8, "SQL_NUMERIC"},
        {SQL_FLOAT, 15, SQL_C_DOUBLE, 8, "SQL_FLOAT"},
        {SQL_REAL, 7, SQL_C_DOUBLE, 8, "SQL_REAL"},
        {SQL_DOUBLE, 15, SQL_C_DOUBLE, 8, "SQL_DOUBLE"},
        {SQL_INTEGER, 10, SQL_C_LONG, 4, "SQL_INTEGER"},
        {SQL_SMALLINT, 5, SQL_C_LONG, 4, "SQL_SMALLINT"},
        {SQL_TINYINT, 3, SQL_C_LONG, 4, "SQL_TINYINT"},
        {SQL_DATE, 10, SQL_C_DATE, 6, "SQL_DATE"},
        {SQL_TYPE_DATE, 10, SQL_C_TYPE_DATE, 6, "SQL_DATE"},
        {SQL_TIME, 8, SQL_C_TIME, 6, "SQL_TIME"},
        {SQL_TYPE_TIME, 8, SQL_C_TYPE_TIME, 6, "SQL_TIME"},
        {SQL_TIMESTAMP, 19, SQL_C_TIMESTAMP, 16, "SQL_TIMESTAMP"},
        {SQL_TYPE_TIMESTAMP, 19, SQL_C_TYPE_TIMESTAMP, 16, "SQL_TIMESTAMP"},
    };
    DbSession s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace_name);
        // Opened before Setup, so that the line Setup writes can be searched for below.
        RptTrace trace("O3");
        DbColumn col;
        ASSERT_EQ(col.Setup(s, "Qty", "Quantity", c.sql_type, c.precision, 2, 1), 0);
        EXPECT_EQ(col.ValType(), c.val_type);
        EXPECT_EQ(col.ValSize(), c.val_size);
        EXPECT_EQ(col.ValLen(), c.val_size); // the indicator starts at the buffer size
        EXPECT_EQ(col.SqlType(), c.sql_type);
        EXPECT_EQ(col.Precision(), c.precision);
        EXPECT_EQ(col.Scale(), 2);
        EXPECT_EQ(col.Nullable(), 1);
        // The width follows the precision and not the buffer: the capped long text keeps its full
        // width, and precision -3 gives width 0 while Precision() still returns -3.
        EXPECT_EQ(col.DispWidth(), c.precision > 0 ? c.precision : 0);
        EXPECT_STREQ(col.Ident(), "Qty");
        EXPECT_STREQ(col.Title(), "Quantity");
        EXPECT_EQ(col.TitleLen(), 8);
        // Setup only works out types and sizes; the current and previous buffers come from this
        // separate call.
        col.AllocValues();
        ASSERT_NE(col.Val(), nullptr);
        EXPECT_EQ(col.Val(), col.ValPtr());
        ASSERT_NE(col.PrevVal(), nullptr);
        std::string text = trace.text();
        EXPECT_NE(text.find("DbColumn::Setup [Qty] title=\"Quantity\""), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(" type=") + c.trace_name +
                            ", precision=" + std::to_string(c.precision) + ", scale=2, nullable=1"),
                  std::string::npos)
            << text;
    }
}

TEST(RptColumn, SetupRefusesOtherTypes) {
    // SQL_DECIMAL is refused although SQL_NUMERIC is accepted, so the two must not be treated as
    // one type here.
    const int refused[] = {SQL_DECIMAL, SQL_BIGINT, SQL_BINARY, 1234};
    DbSession s;
    for (int type : refused) {
        SCOPED_TRACE(type);
        RptTrace trace("O3");
        DbColumn col;
        // The session is shared by the whole loop. Its errors are cleared so that exactly one item
        // can be expected from this refusal.
        s.Err().Clear();
        EXPECT_EQ(col.Setup(s, "a", "b", type, 10, 0, 0), -1);
        EXPECT_EQ(s.Err().ErrCode(), 97);
        ASSERT_EQ(s.Err().ItemCount(), 1);
        EXPECT_EQ(s.Err().SqlCode(0), 1027);
        EXPECT_STREQ(s.Err().SqlState(0), "S1C00");
        EXPECT_STREQ(s.Err().Msg(0), "invalid data type");
        // A refused column does not take the title it was given.
        EXPECT_EQ(col.Title(), nullptr);
        if (type == 1234) {
            EXPECT_NE(trace.text().find(" type=unknown(1234),"), std::string::npos);
        }
    }
}

TEST(RptColumn, SetupAgainReplacesEverything) {
    DbSession s;
    DbColumn col;
    setup_column(s, col, SQL_VARCHAR, 30);
    col.AddUse(rpt::COL_USE_BREAK);
    ASSERT_EQ(col.Setup(s, "n", "N", SQL_INTEGER, 10, 0, 0), 0);
    // The text buffers of the first set-up are gone, and new ones exist only after another
    // AllocValues call. The use flags are dropped too, so AddUse has to be repeated after a new
    // Setup.
    EXPECT_EQ(col.Val(), nullptr);
    EXPECT_EQ(col.PrevVal(), nullptr);
    EXPECT_EQ(col.UseFlags(), 0);
    EXPECT_EQ(col.DispWidth(), 10); // not the old 30
    // Clear brings back the state of a new column; afterwards the title is null but the identifier
    // is an empty string.
    col.Clear();
    EXPECT_EQ(col.ValLen(), SQL_NULL_DATA);
    EXPECT_EQ(col.Title(), nullptr);
    EXPECT_STREQ(col.Ident(), "");
}

// One fetched value: nullopt is NULL.
using Row = std::optional<SQLINTEGER>;

// With a previous value kept, the two expected results are opposites. Without one, both are 0.
struct Step {
    Row value;
    int changed;  // Changed() after this row (ignored by the statement on the first row)
    int repeated; // the repeat flag after it
};

// Runs the statement's row cycle over rows and checks each step.
void run_rows(DbColumn& col, const std::vector<Step>& steps) {
    bool first = true;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.value ? std::to_string(*st.value) : "NULL");
        // Once per result, before the first row: it sets up the previous value that this row is
        // compared with.
        if (first)
            col.InitPrev();
        // Must come before the new value is written, since the write replaces the current value
        // that the comparison needs.
        col.SavePrev();
        if (st.value)
            put_long(col, *st.value);
        else
            put_null(col);
        EXPECT_EQ(col.Changed(), st.changed);
        EXPECT_EQ(col.IsRepeated(), st.repeated);
        first = false;
    }
}

TEST(RptColumn, ChangesCompareTheNullIndicator) {
    DbSession s;
    DbColumn col;
    setup_column(s, col, SQL_INTEGER);
    // The break use makes InitPrev keep the previous buffer; without this or a suppressing format,
    // changes are not detected.
    col.AddUse(rpt::COL_USE_BREAK);
    // A NULL row has a zero-filled buffer, the same bytes as the integer 0, so only the indicator
    // tells them apart. The first NULL differs from the start because the start counts as a real
    // zero.
    run_rows(col, {
                      {std::nullopt, 1, 0}, // first row against the zero-filled start
                      {std::nullopt, 0, 1}, // NULL to NULL: no change
                      {0, 1, 0},            // NULL to 0: a change
                      {0, 0, 1},
                      {std::nullopt, 1, 0}, // 0 to NULL: a change, and not a repeat of 0
                      {5, 1, 0},
                      {5, 0, 1},
                      {7, 1, 0},
                  });
}

TEST(RptColumn, FirstRowStartsFromZeroFilledValueWithRepeatSet) {
    DbSession s;
    DbColumn col;
    setup_column(s, col, SQL_INTEGER);
    col.AddUse(rpt::COL_USE_BREAK);
    // A first row of 0 equals the zero-filled start and reports no change and a repeat. That is
    // why the statement cannot rely on either result for its first row.
    run_rows(col, {{0, 0, 1}, {0, 0, 1}, {1, 1, 0}});
}

TEST(RptColumn, EmptyTextAndNullAreDifferentValues) {
    DbSession s;
    DbColumn col;
    setup_column(s, col, SQL_VARCHAR, 8);
    col.AddUse(rpt::COL_USE_BREAK);
    col.InitPrev();
    col.SavePrev();
    put_text(col, "a");
    // The result for the first row is not of interest; the call completes the row cycle before the
    // next SavePrev.
    col.Changed();
    col.SavePrev();
    // Empty text and NULL both begin with a zero byte; their indicators, 0 and SQL_NULL_DATA, make
    // the difference in the steps below.
    put_text(col, "");
    EXPECT_EQ(col.Changed(), 1);
    col.SavePrev();
    put_null(col);
    EXPECT_EQ(col.Changed(), 1);
    col.SavePrev();
    put_null(col);
    EXPECT_EQ(col.Changed(), 0);
    col.SavePrev();
    put_text(col, "");
    EXPECT_EQ(col.Changed(), 1);
}

TEST(RptColumn, WithoutPreviousValueNothingChanges) {
    DbSession s;
    DbColumn col;
    setup_column(s, col, SQL_INTEGER);
    col.InitPrev(); // no BREAK ON, no format: the previous buffer goes
    EXPECT_EQ(col.PrevVal(), nullptr);
    // InitPrev runs a second time here, with the previous buffer already gone, and must cope with
    // that. Even the step from 1 to NULL then reports no change.
    run_rows(col, {{1, 0, 0}, {1, 0, 0}, {std::nullopt, 0, 0}});
    // A NULL's buffer is zero-filled before comparing or formatting.
    SQLINTEGER v = -1;
    std::memcpy(&v, col.Val(), sizeof v);
    EXPECT_EQ(v, 0);
}

TEST(RptColumn, SuppressingFormatKeepsThePreviousValue) {
    DbSession s;
    // Declared before the column, so the format lives longer than the column that is given its
    // address.
    rpt::FormatVector formats;
    rpt::Format& fmt = formats.Add();
    // Suppressing repeats is the second reason to keep a previous value; no break use is set in
    // this test.
    fmt.suppress = rpt::SUPPRESS_REPEATS;
    DbColumn col;
    ASSERT_EQ(col.Setup(s, "c", "c", SQL_DOUBLE, 15, 2, 1), 0);
    col.SetFmt(&fmt);
    col.AllocValues();
    col.InitPrev();
    ASSERT_NE(col.PrevVal(), nullptr);
    EXPECT_EQ(col.IsRepeated(), 1);
    col.SavePrev();
    put_double(col, 2.5);
    // 2.5 differs from the zero-filled start. The same value in the next row is no change and sets
    // the repeat flag.
    EXPECT_EQ(col.Changed(), 1);
    col.SavePrev();
    put_double(col, 2.5);
    EXPECT_EQ(col.Changed(), 0);
    EXPECT_EQ(col.IsRepeated(), 1);
    SQLDOUBLE prev = 0;
    std::memcpy(&prev, col.PrevVal(), sizeof prev);
    EXPECT_EQ(prev, 2.5);
}

TEST(RptColumn, ShownFlagAndDisplayWidth) {
    DbColumn col;
    // Neither setter needs a Setup first.
    col.SetShown(1);
    EXPECT_EQ(col.IsShown(), 1);
    col.SetDispWidth(12);
    EXPECT_EQ(col.DispWidth(), 12);
}

} // namespace
