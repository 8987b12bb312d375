// Engine-statement cursors against the stand-in database server: rows and their values by type,
// NULLs, the row counter, column numbers from the client, closing and executing again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/util/qstatus.h"
#include "server/session/cursor.h"
#include "server/statement/session_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// Output slots of one GetColumn() call. The starting values differ from what the tests expect
// back, so a slot the cursor leaves unwritten fails its check: null starts as -1, while the checks
// compare it with 0 or 1.
struct Value {
    int32_t type = -99;
    const void* data = nullptr;
    uint32_t size = 99;
    int16_t null = -1;
};

// Reads the rows of ITEMS straight through the cursor, without a Statement around it. Open()
// executes the text in the engine, and Get() gathers the four outputs of a column into a Value.
class DatabaseCursorTest : public vrex_test::ServerSession {
  protected:
    // A cursor over the statement text, with one (nameless-ended) description per result column.
    std::unique_ptr<DatabaseCursor> Open(const char* text) {
        int hdl = -1;
        EXPECT_EQ(vrex_exec_direct(text, nullptr, &hdl), 0) << q_info;
        // The cursor owns hdl from here on: destroying it drops the engine statement, so neither
        // this helper nor a test closes the handle itself.
        auto cursor = std::make_unique<DatabaseCursor>(hdl);
        auto columns = std::make_unique<CursorColumnArray>();
        for (int i = 0; i < vrex_num_result_columns(hdl); ++i) {
            // desc lasts for one pass only, so the name is entered through Keep() of the array
            // that goes to the cursor.
            ResultColumnDesc desc;
            vrex_result_column(hdl, i, &desc);
            columns->descs.push_back({columns->Keep(desc.name), 0, desc.length, desc.nullable});
        }
        // The empty entry ends the list and is not a column: four result columns give five
        // entries, while NumColumns() still reports 4.
        columns->descs.push_back({});
        cursor->SetColumns(std::move(columns));
        return cursor;
    }
    static int Get(Cursor& c, uint32_t column, Value& v) {
        return c.GetColumn(column, v.type, v.data, v.size, v.null);
    }
    // Built from the reported size, not up to the first NUL, so a terminator that is missing or
    // sent twice shows in the comparison.
    static std::string Bytes(const Value& v) { return std::string(static_cast<const char*>(v.data), v.size); }
};

TEST_F(DatabaseCursorTest, RowsAreReadWithTheirTypesAndValues) {
    auto cursor = Open("SELECT ID, NAME, PRICE, DAY FROM ITEMS");
    ASSERT_EQ(cursor->NumColumns(), 4u);
    EXPECT_EQ(cursor->IsDatabaseCursor(), 1);
    const int32_t ids[] = {1, 2, 3};
    // The engine sends texts trimmed with their NUL, and that is the size it reports.
    const std::string names[] = {std::string("alpha", 6), std::string("beta", 5), std::string(1, '\0')};
    const int16_t dates[][3] = {{2024, 1, 31}, {1999, 12, 31}, {2000, 2, 29}};
    const double prices[] = {1.5, -2.25, 0};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(cursor->Fetch(), 1);
        EXPECT_EQ(cursor->RowNumber(), static_cast<uint32_t>(row + 1));
        Value v;
        ASSERT_EQ(Get(*cursor, 1, v), 1);
        EXPECT_EQ(v.type, 4);
        // Fatal on purpose: with another size the memcpy below could read past the value.
        ASSERT_EQ(v.size, 4u);
        int32_t id;
        std::memcpy(&id, v.data, 4);
        EXPECT_EQ(id, ids[row]);
        EXPECT_EQ(v.null, 0);
        ASSERT_EQ(Get(*cursor, 2, v), 1);
        EXPECT_EQ(v.type, 12);
        EXPECT_EQ(Bytes(v), names[row]); // exactly the engine's length, nothing added or stripped
        ASSERT_EQ(Get(*cursor, 3, v), 1);
        EXPECT_EQ(v.type, 8);
        ASSERT_EQ(v.size, 8u);
        double price;
        std::memcpy(&price, v.data, 8);
        EXPECT_EQ(price, prices[row]);
        ASSERT_EQ(Get(*cursor, 4, v), 1);
        EXPECT_EQ(v.type, 91); // the data source asks for ODBC 3 date types
        EXPECT_EQ(v.null, 0);
        ASSERT_EQ(v.size, 6u);
        // A date is three 16-bit numbers in host order, year, month, day: the first row gives
        // 2024, 1, 31.
        int16_t ymd[3];
        std::memcpy(ymd, v.data, 6);
        EXPECT_EQ(ymd[0], dates[row][0]);
        EXPECT_EQ(ymd[1], dates[row][1]);
        EXPECT_EQ(ymd[2], dates[row][2]);
    }
    // Cleared here so that the check for 0 below speaks of the final Fetch() alone.
    CqlError::Pending().ClearCode();
    TraceCapture trace("*9");
    EXPECT_EQ(cursor->Fetch(), 100);
    EXPECT_TRUE(trace.has_line("T3: DatabaseCursor::Fetch() NO_DATA_FOUND"));
    EXPECT_EQ(CqlError::Pending().Code(), 0); // the end of the rows is no error
}

// The IDs are 1 to 3, so MAX runs over no records and still yields one row, whose only value is
// NULL. The type stays INTEGER; the flag and the size 0 tell the NULL.
TEST_F(DatabaseCursorTest, NullValueHasNoData) {
    auto cursor = Open("SELECT MAX(ID) FROM ITEMS WHERE ID > 5");
    TraceCapture trace("*9");
    ASSERT_EQ(cursor->Fetch(), 1);
    EXPECT_TRUE(trace.has_line("T3: DatabaseCursor::Fetch() #1"));
    Value v;
    ASSERT_EQ(Get(*cursor, 1, v), 1);
    EXPECT_TRUE(trace.has_line("T3: DatabaseCursor::GetColumn() #1 type=INTEGER, size=0, flag=Null"));
    EXPECT_EQ(v.null, 1);
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(cursor->Fetch(), 100);
}

TEST_F(DatabaseCursorTest, ColumnNumbersOutsideTheResultAreRefusedBeforeTheEngine) {
    auto cursor = Open("SELECT ID, NAME FROM ITEMS");
    ASSERT_EQ(cursor->Fetch(), 1);
    TraceCapture trace("*9");
    // Columns count from 1: 0 lies below the range, 3 is one past the two columns, and 0xFFFFFFFF
    // would pass a signed upper-bound check as -1.
    for (uint32_t column : {0u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(column);
        CqlError::Pending().ClearCode();
        Value v;
        EXPECT_EQ(Get(*cursor, column, v), 3028);
        EXPECT_EQ(CqlError::Pending().Code(), 3028);
        EXPECT_TRUE(trace.has_line("T0: DatabaseCursor::GetColumn() failed: column index " +
                                   std::to_string(column) + " out of range"));
    }
    CqlError::Pending().ClearCode();
    // The refusals leave the row current, so a valid number still reads it without another
    // Fetch().
    Value v;
    ASSERT_EQ(Get(*cursor, 2, v), 1);
    EXPECT_EQ(Bytes(v), std::string("alpha", 6));
}

TEST_F(DatabaseCursorTest, CloseAndExecuteAgainStartsFromTheFirstRow) {
    auto cursor = Open("SELECT ID FROM ITEMS");
    ASSERT_EQ(cursor->Fetch(), 1);
    // Two rows are read first, so a cursor that merely carried on after the new execution would
    // give ID 3 instead of 1.
    ASSERT_EQ(cursor->Fetch(), 1);
    EXPECT_EQ(cursor->RowNumber(), 2u);
    EXPECT_EQ(cursor->Close(), 1);
    EXPECT_EQ(cursor->RowNumber(), 0u);
    // Close() ends the rows but keeps the engine statement, so the same handle runs again without
    // its text.
    ASSERT_EQ(vrex_execute(cursor->Handle(), nullptr), 0) << q_info;
    ASSERT_EQ(cursor->Fetch(), 1);
    Value v;
    ASSERT_EQ(Get(*cursor, 1, v), 1);
    int32_t id;
    std::memcpy(&id, v.data, 4);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(cursor->RowNumber(), 1u);
}

TEST_F(DatabaseCursorTest, RowCountOfAChangeAndTheDroppedStatement) {
    // Kept outside the block because the cursor, and Handle() with it, is gone when the handle is
    // checked.
    int handle = -1;
    {
        auto cursor = Open("UPDATE ITEMS SET PRICE = 9 WHERE ID >= 2");
        handle = cursor->Handle();
        int32_t n = -5;
        EXPECT_EQ(cursor->NumRows(n), 1);
        // IDs 2 and 3 match the condition; -5 could not be a count, so NumRows() must have written
        // n.
        EXPECT_EQ(n, 2);
        EXPECT_EQ(cursor->Fetch(), 100);
    }
    // The cursor owned the engine statement: it is gone with it.
    EXPECT_EQ(vrex_num_result_columns(handle), -1);
}

} // namespace
