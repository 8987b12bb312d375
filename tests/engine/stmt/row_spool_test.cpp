// RowSpool: rows of record numbers and values given back in any order with the type each value
// had, NULLs of any type, strings cut at their slot's width, and rows past the memory bound moved
// to the temporary file.
#include "engine/stmt/row_spool.h"

#include <gtest/gtest.h>

#include "engine/query/tmp_support.h"
#include "engine/util/qstatus.h"

namespace tmp_test {
namespace {

using SpoolTest = TmpDirTest;

TEST_F(SpoolTest, RowsComeBackWithTheTypesTheyHad) {
    Column text(FldType_String, 20), number(FldType_Int), real(FldType_Double), when(FldType_Date);
    RowSpool spool({8, 64});
    text.SetText("abc");
    number.SetInt(5);
    EXPR* row1[] = {&text, &number};
    ASSERT_EQ(spool.Append(11, row1), 0);
    // The second slot changes its type; the first string is longer than its slot.
    text.SetText("abcdefghijk");
    real.SetDouble(2.5);
    EXPR* row2[] = {&text, &real};
    ASSERT_EQ(spool.Append(12, row2), 0);
    text.SetNull();
    when.SetTime(86400);
    EXPR* row3[] = {&text, &when};
    ASSERT_EQ(spool.Append(13, row3), 0);
    number.SetNull();
    EXPR* row4[] = {nullptr, &number};
    ASSERT_EQ(spool.Append(14, row4), 0);
    ASSERT_EQ(spool.size(), 4u);
    EXPECT_FALSE(spool.spilled());

    const struct {
        uint64_t n;
        int recno;
        FieldType second_type;
        const char* first;
        const char* second;
    } expect[] = {
        {2, 13, FldType_Date, "NULL", nullptr},
        {0, 11, FldType_Int, "abc", "5"},
        {3, 14, FldType_Invalid, "NULL", "NULL"},
        {1, 12, FldType_Double, "abcdefgh", "2.500000"},
    };
    for (const auto& e : expect) {
        int recno = 0;
        ASSERT_EQ(spool.Load(e.n, &recno), 0);
        EXPECT_EQ(recno, e.recno);
        EXPECT_EQ(value_text(spool.value(0)), e.first) << e.n;
        EXPECT_EQ(spool.value(1)->ValType(), e.second_type) << e.n;
        if (e.second != nullptr)
            EXPECT_EQ(value_text(spool.value(1)), e.second) << e.n;
        else
            EXPECT_FALSE(spool.value(1)->Null());
    }
    int recno = 0;
    EXPECT_EQ(spool.Load(4, &recno), -1);
    EXPECT_EQ(q_status, Q_FAILED);
}

TEST_F(SpoolTest, RowsPastTheMemoryBoundMoveToTheFile) {
    Column text(FldType_String, 64);
    RowSpool spool({64});
    EXPR* row[] = {&text};
    // About 70 bytes a row: 20000 rows pass the 1 MB kept in memory.
    for (int i = 1; i <= 20000; ++i) {
        text.SetText("row " + std::to_string(i));
        ASSERT_EQ(spool.Append(i, row), 0);
    }
    EXPECT_TRUE(spool.spilled());
    for (uint64_t n : {0u, 9999u, 19999u}) {
        int recno = 0;
        ASSERT_EQ(spool.Load(n, &recno), 0);
        EXPECT_EQ(recno, static_cast<int>(n) + 1);
        EXPECT_EQ(value_text(spool.value(0)), "row " + std::to_string(n + 1));
    }
}

} // namespace
} // namespace tmp_test
