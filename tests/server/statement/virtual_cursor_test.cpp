// In-memory cursors: building rows, reading them to the end, column sizes, refused column numbers,
// Close, the base class's refusals and the type names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/alloc_seam.h"
#include "server/proto/cql_error.h"
#include "server/session/cursor.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// Builds small results in memory with VirtualCursor and reads them back. The fixture installs the
// three columns below, whose nameless last entry ends the table; AddRow appends a row with NewRow
// and fills it with SetColumn, and Fetch followed by GetColumn walks the rows. The remaining tests
// cover what a cursor on an engine handle refuses and the names of the SQL types. Rows can be
// built only after the columns are set, and failures are read from the shared pending CqlError.
constexpr CursorColumnDesc kColumns[] = {
    {"NAME", 1, 8, 1, nullptr, nullptr, 8, 0, 0},
    {"NUM", 4, 4, 0, nullptr, nullptr, 10, 0, 0},
    {"SHORT", 5, 2, 1, nullptr, nullptr, 5, 0, 0},
    {nullptr, 0, 0, 0, nullptr, nullptr, 0, 0, 0},
};

// Type, size and null flag start at values that no check expects, so an output that GetColumn
// leaves untouched is noticed.
struct Value {
    int32_t type = -99;
    const void* data = nullptr;
    uint32_t size = 99;
    int16_t null = -1;
};

class VirtualCursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CqlError::Pending().ClearCode();
        cursor_.SetColumns(kColumns);
    }
    void TearDown() override {
        // Disarms the allocation failure, so that one a test armed but did not use up cannot
        // strike in the next test.
        alloc_seam_fail_nth(0);
        CqlError::Pending().ClearCode();
    }
    int Get(uint32_t column, Value& v) { return cursor_.GetColumn(column, v.type, v.data, v.size, v.null); }
    // A row of name, number and short.
    void AddRow(const char* name, int32_t num, int16_t shortValue) {
        ASSERT_EQ(cursor_.NewRow(), 1);
        // The text is stored with its length and without the closing zero byte. The size -1 used
        // for the two numbers takes the length from the column's description, 4 and 2 bytes.
        ASSERT_EQ(cursor_.SetColumn(1, name, static_cast<int32_t>(std::strlen(name))), 1);
        ASSERT_EQ(cursor_.SetColumn(2, &num, -1), 1);
        ASSERT_EQ(cursor_.SetColumn(3, &shortValue, -1), 1);
    }
    VirtualCursor cursor_;
};

TEST_F(VirtualCursorTest, ColumnsAreCountedToTheNamelessEntry) {
    EXPECT_EQ(cursor_.NumColumns(), 3u);
    EXPECT_EQ(cursor_.Columns(), kColumns);
    EXPECT_EQ(cursor_.IsDatabaseCursor(), 0);
    // The cast picks the overload for a plain array; a bare nullptr would fit the owning pointer
    // as well and be ambiguous.
    cursor_.SetColumns(static_cast<const CursorColumnDesc*>(nullptr));
    EXPECT_EQ(cursor_.NumColumns(), 0u);
    EXPECT_EQ(cursor_.Columns(), nullptr);

    // An owned array: its texts are the cursor's copies.
    auto owned = std::make_unique<CursorColumnArray>();
    std::string name = "ONO";
    owned->descs.push_back({owned->Keep(name.c_str()), 5, 2, 0, nullptr, nullptr, 5, 0, 1});
    // An entry with a null name ends the owned array too, which is why one column is counted and
    // not two.
    owned->descs.push_back({});
    cursor_.SetColumns(std::move(owned));
    // Changing the source string proves the point: a cursor that had kept its pointer would no
    // longer show ONO.
    name = "XXX";
    ASSERT_EQ(cursor_.NumColumns(), 1u);
    EXPECT_STREQ(cursor_.Columns()[0].name, "ONO");
}

TEST_F(VirtualCursorTest, RowsAreReadInOrderToTheEnd) {
    AddRow("alpha", 7, -3);
    // The number 70000 does not fit in 16 bits, so a value cut to two bytes would be noticed.
    AddRow("beta", 70000, 12);
    AddRow("gamma", -1, 0);
    int32_t n = 0;
    EXPECT_EQ(cursor_.NumRows(n), 1);
    EXPECT_EQ(n, 3);

    const char* names[] = {"alpha", "beta", "gamma"};
    const int32_t nums[] = {7, 70000, -1};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(cursor_.Fetch(), 1);
        EXPECT_EQ(cursor_.RowNumber(), static_cast<uint32_t>(i + 1));
        Value v;
        ASSERT_EQ(Get(1, v), 1);
        EXPECT_EQ(v.type, 1);
        EXPECT_EQ(v.null, 0);
        EXPECT_EQ(std::string(static_cast<const char*>(v.data), v.size), names[i]);
        ASSERT_EQ(Get(2, v), 1);
        EXPECT_EQ(v.type, 4);
        ASSERT_EQ(v.size, 4u); // size -1: the descriptor's length
        int32_t num;
        std::memcpy(&num, v.data, 4);
        EXPECT_EQ(num, nums[i]);
        ASSERT_EQ(Get(3, v), 1);
        EXPECT_EQ(v.size, 2u);
    }
    EXPECT_EQ(cursor_.Fetch(), 100);
    // The end is stable: asking once more neither wraps round to the first row nor raises an
    // error.
    EXPECT_EQ(cursor_.Fetch(), 100);
    // Past the end there is no current row.
    Value v;
    // With no current row the result is 0 and the pending code 1006, unlike a bad column number,
    // where the call returns 3028 itself.
    EXPECT_EQ(Get(1, v), 0);
    EXPECT_EQ(CqlError::Pending().Code(), 1006);
    EXPECT_STREQ(CqlError::Pending().State().Data(), "24000");
    EXPECT_EQ(CqlError::Sqlstate(1006), std::string("24000"));
}

TEST_F(VirtualCursorTest, EmptyResultHasNoRowToRead) {
    Value v;
    EXPECT_EQ(Get(1, v), 0);
    EXPECT_STREQ(CqlError::Pending().State().Data(), "24000");
    EXPECT_EQ(cursor_.Fetch(), 100);
    EXPECT_EQ(cursor_.RowNumber(), 0u);
}

TEST_F(VirtualCursorTest, SizeZeroAndNothingReadBackAsNull) {
    AddRow("x", 1, 1);
    // Replaces the "x" that AddRow stored. The size decides and not the pointer: 0 makes the
    // column NULL even with text supplied, while its type is still reported.
    ASSERT_EQ(cursor_.SetColumn(1, "abc", 0), 1);
    Value v;
    ASSERT_EQ(cursor_.Fetch(), 1);
    ASSERT_EQ(Get(1, v), 1);
    EXPECT_EQ(v.null, 1);
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(v.data, nullptr);
    EXPECT_EQ(v.type, 1);

    // A new row's columns are NULL until set.
    ASSERT_EQ(cursor_.NewRow(), 1);
    // No Fetch comes between. The row fetched before holds 1 in this column, so the NULL shows
    // that NewRow made its own row the current one.
    ASSERT_EQ(Get(2, v), 1);
    EXPECT_EQ(v.null, 1);
    EXPECT_EQ(v.size, 0u);
}

TEST_F(VirtualCursorTest, ColumnNumbersOutsideTheRangeAreRefusedWithoutChange) {
    AddRow("keep", 5, 6);
    TraceCapture trace("*9");
    // Numbers are valid from 1 to 3, so 0 and 4 are the nearest outside. The largest value is what
    // -1 becomes when converted to unsigned.
    for (uint32_t column : {0u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(column);
        CqlError::Pending().ClearCode();
        // The return value is the error code and not 0, so callers must test for 1 and not for
        // nonzero.
        EXPECT_EQ(cursor_.SetColumn(column, "zz", 2), 3028);
        EXPECT_EQ(CqlError::Pending().Code(), 3028);
        EXPECT_TRUE(trace.has_line("T0: VirtualCursor::SetColumn() failed: column index " +
                                   std::to_string(column) + " out of range"));
        CqlError::Pending().ClearCode();
        Value v;
        EXPECT_EQ(Get(column, v), 3028);
        EXPECT_EQ(CqlError::Pending().Code(), 3028);
        EXPECT_STREQ(CqlError::Pending().State().Data(), "S1000");
        EXPECT_TRUE(trace.has_line("T0: VirtualCursor::GetColumn() failed: column index " +
                                   std::to_string(column) + " out of range"));
    }
    CqlError::Pending().ClearCode();
    ASSERT_EQ(cursor_.Fetch(), 1);
    Value v;
    ASSERT_EQ(Get(1, v), 1);
    // The refused calls offered "zz", and the stored text must not have changed.
    EXPECT_EQ(std::string(static_cast<const char*>(v.data), v.size), "keep");
}

TEST_F(VirtualCursorTest, CloseEmptiesTheCursor) {
    AddRow("a", 1, 1);
    AddRow("b", 2, 2);
    ASSERT_EQ(cursor_.Fetch(), 1);
    EXPECT_EQ(cursor_.Close(), 1);
    EXPECT_EQ(cursor_.RowNumber(), 0u);
    int32_t n = -1;
    cursor_.NumRows(n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(cursor_.Fetch(), 100);
    // Rows built after Close are read from the first again.
    cursor_.Close();
    // The columns outlive Close: rows can be added again without another SetColumns.
    AddRow("c", 3, 3);
    ASSERT_EQ(cursor_.Fetch(), 1);
    Value v;
    ASSERT_EQ(Get(1, v), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(v.data), v.size), "c");
}

TEST_F(VirtualCursorTest, ShortMemoryIsRecordedAndLeavesTheColumnNull) {
    AddRow("old", 1, 1);
    // Makes the first allocation from here on fail, so it must be armed directly before the call
    // under test.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(cursor_.SetColumn(1, "new", 3), 0);
    EXPECT_EQ(CqlError::Pending().Code(), 3008);
    EXPECT_STREQ(CqlError::Pending().State().Data(), "S1001");
    Value v;
    ASSERT_EQ(Get(1, v), 1);
    // The old text is gone as well: a failed SetColumn leaves NULL behind, not the previous value.
    EXPECT_EQ(v.null, 1);

    // The row itself, then its columns.
    for (uint32_t nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        CqlError::Pending().ClearCode();
        alloc_seam_fail_nth(nth);
        EXPECT_NE(cursor_.NewRow(), 1);
        EXPECT_EQ(CqlError::Pending().Code(), 3008);
    }
    int32_t n = 0;
    cursor_.NumRows(n);
    // Neither failed attempt may leave a half-built row behind, so the row from AddRow is still
    // the only one.
    EXPECT_EQ(n, 1);
}

TEST_F(VirtualCursorTest, TracesShowTypeSizeAndNullness) {
    TraceCapture trace("*9");
    ASSERT_EQ(cursor_.NewRow(), 1);
    int16_t s = 0x0102;
    ASSERT_EQ(cursor_.SetColumn(3, &s, -1), 1);
    ASSERT_EQ(cursor_.SetColumn(1, "", 0), 1);
    // The number after # is the row in the lines of NewRow and Fetch, but the column in those of
    // SetColumn.
    EXPECT_TRUE(trace.has_line("T3: VirtualCursor::NewRow() #1"));
    EXPECT_TRUE(trace.contains("VirtualCursor::SetColumn() #3 type=SMALLINT, size=2, flag=notNull"));
    EXPECT_TRUE(trace.has_line("T3: VirtualCursor::SetColumn() #1 type=CHAR, size=0, flag=Null"));
    ASSERT_EQ(cursor_.Fetch(), 1);
    EXPECT_TRUE(trace.has_line("T3: VirtualCursor::Fetch() #1"));
    EXPECT_EQ(cursor_.Fetch(), 100);
    EXPECT_TRUE(trace.has_line("T3: VirtualCursor::Fetch() NO_DATA_FOUND"));
}

TEST(CursorBase, RowsAndColumnsCannotBeBuiltOnAnEngineCursor) {
    CqlError::Pending().ClearCode();
    DatabaseCursor cursor(-1); // an unknown handle: dropping it does nothing
    EXPECT_EQ(cursor.IsDatabaseCursor(), 1);
    // The base class refuses with 3028, the same code as for a column out of range, both as the
    // return value and as the pending error.
    EXPECT_EQ(cursor.NewRow(), 3028);
    EXPECT_EQ(CqlError::Pending().Code(), 3028);
    CqlError::Pending().ClearCode();
    EXPECT_EQ(cursor.SetColumn(1, "x", 1), 3028);
    EXPECT_EQ(CqlError::Pending().Code(), 3028);
    CqlError::Pending().ClearCode();
}

TEST(SqlTypeNameTest, NamesJoinPrefixAndSuffix) {
    struct Case {
        int32_t type;
        const char* name;
    };
    // Dates, times and timestamps each have two codes with one name, such as 9 and 91 for DATE.
    // The unknown cases are the gap at 0 and the nearest codes beyond the known ones, 94 and -8.
    const Case cases[] = {
        {1, "CHAR"},         {2, "NUMERIC"}, {3, "DECIMAL"},    {4, "INTEGER"},        {5, "SMALLINT"},
        {6, "FLOAT"},        {7, "REAL"},    {8, "DOUBLE"},     {9, "DATE"},           {91, "DATE"},
        {10, "TIME"},        {92, "TIME"},   {11, "TIMESTAMP"}, {93, "TIMESTAMP"},     {12, "VARCHAR"},
        {-1, "LONGVARCHAR"}, {-2, "BINARY"}, {-3, "VARBINARY"}, {-4, "LONGVARBINARY"}, {-5, "BIGINT"},
        {-6, "TINYINT"},     {-7, "BIT"},    {0, "<unknown>"},  {94, "<unknown>"},     {-8, "<unknown>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(SqlTypeName(c.type, "[", "]")), std::string("[") + c.name + "]") << c.type;
    // Null is accepted for prefix and suffix and adds nothing to the name.
    EXPECT_STREQ(SqlTypeName(4, nullptr, nullptr), "INTEGER");
}

} // namespace
