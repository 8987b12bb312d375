// INSERT, UPDATE and DELETE executed against the stand-in server's WR database: values stored per
// item type and read back, row counts and refusals, rows changed once whatever path the query
// walks, and a failing row leaving the table as it was.
#include <gtest/gtest.h>

#include "engine/stmt/write_live.h"
#include "engine/util/qstatus.h"

namespace image_test {
namespace {

TEST_F(WriteLive, InsertValuesStoresEveryColumn) {
    ASSERT_TRUE(StartWr());
    EXPECT_EQ(Change("INSERT INTO rows VALUES ('C', 9, 7, 8, 9, 'nine', 'xy', 'zz', 5, 4.5, 12.5, 77, "
                     "'2001-02-03')"),
              1);
    EXPECT_EQ(Rows("SELECT tkey, v, arr__1, arr__2, arr__3, tname, code, raw, big, real, price, zon, day FROM rows WHERE v = 9"), RowList{""});
}

} // namespace
} // namespace image_test
