// INSERT, UPDATE and DELETE executed against the stand-in server's WR database: values stored per
// item type and read back, NULL as the empty value of each type, row counts and refusals, rows
// changed once whatever path the query walks, and a failing row leaving the table as it was.
#include <gtest/gtest.h>

#include "engine/stmt/write_live.h"
#include "engine/util/qstatus.h"
#include "engine/util/value_codes.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

constexpr const char* kAll =
    "SELECT tkey, v, arr__1, arr__2, arr__3, tname, code, raw, big, real, price, zon, day "
    "FROM rows";

std::string all_where(const char* condition) {
    return std::string(kAll) + " WHERE " + condition;
}

const RowList kInitial = {"A|1|1|2|3|one|12|\n\v|100|1.5|1025|42|2000-01-01",
                          "A|2|4|5|6|two|AB|\f\r|200|2.5|2050|43|2000-01-02",
                          "B|3|7|8|9|three|7|\x0e\x0f|300|3.5|3075|44|2000-01-03"};

TEST_F(WriteLive, InsertValuesStoresEveryItemType) {
    ASSERT_TRUE(StartWr());
    EXPECT_EQ(Rows(kAll), kInitial);
    EXPECT_EQ(Change("INSERT INTO rows VALUES ('C', 9, 7, 8, 9, 'nine', 'xy', 'zz', 5, 4.5, 12, 77, "
                     "'2001-02-03')"),
              1);
    EXPECT_EQ(Rows(all_where("v = 9").c_str()), RowList{"C|9|7|8|9|nine|XY|zz|5|4.5|12|77|2001-02-03"});
    // A text bound for a number is classified: a decimal comma reads as a point, then truncates.
    EXPECT_EQ(Change("INSERT INTO rows (tkey, v) VALUES ('B', '12,5')"), 1);
    EXPECT_EQ(Rows("SELECT v FROM rows WHERE tkey = 'B'"), (RowList{"3", "12"}));
}

TEST_F(WriteLive, NullAndUnassignedColumnsGetTheEmptyValueOfTheirType) {
    ASSERT_TRUE(StartWr());
    EXPECT_EQ(Change("INSERT INTO rows (tkey, v, tname) VALUES ('C', 10, NULL)"), 1);
    // The record as sent: blanks for characters, zero bytes for binary and integer items, packed
    // zero with its sign nibble, zoned zeros.
    std::vector<std::string> puts = Requests(3, 6);
    ASSERT_EQ(puts.size(), 1u);
    const std::string record =
        "43 20 20 20 0a 00 00 00 00 00 00 00 00 00 20 20 20 20 20 20 20 20 20 20 20 20 20 "
        "20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0f 30 30 30 30 30 30 "
        "00 00 00 00";
    EXPECT_NE(puts[0].find(record), std::string::npos) << puts[0];
    EXPECT_EQ(Rows(all_where("v = 10").c_str()), RowList{"C|10|0|0|0||||0|0|0|0|-"});
}

TEST_F(WriteLive, InsertWithoutColumnListFillsArrayElementsInOrder) {
    ASSERT_TRUE(StartWr());
    std::string info;
    // One value short and one value over the columns (the record number is not one of them).
    EXPECT_EQ(Refused("INSERT INTO masters VALUES ('X')", &info), Q_INVREL);
    EXPECT_EQ(info, "Number of columns do no match");
    EXPECT_EQ(Refused("INSERT INTO masters VALUES ('X', 'y', 'z')", &info), Q_INVREL);
    EXPECT_EQ(info, "Number of columns do no match");
    EXPECT_EQ(Refused("INSERT INTO masters (tkey, rowid) VALUES ('X', 1)", &info), Q_INVREL);
    EXPECT_EQ(info, "Can't insert column ROWID");
    EXPECT_EQ(Refused("INSERT INTO rows (tkey, v) VALUES ('A', 'abc')", &info), Q_INVVAL);
    EXPECT_EQ(info, "V: Conversion failed");
    EXPECT_EQ(Rows("SELECT tkey FROM masters"), (RowList{"C", "A", "B"}));
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"1", "2", "3"}));

    EXPECT_EQ(Change("INSERT INTO masters VALUES ('X', 'Xeno')"), 1);
    EXPECT_EQ(Rows("SELECT tname FROM masters WHERE tkey = 'X'"), RowList{"Xeno"});
    EXPECT_EQ(Change("INSERT INTO rows (arr__3, tkey, arr__1) VALUES (30, 'X', 10)"), 1);
    EXPECT_EQ(Rows("SELECT arr__1, arr__2, arr__3 FROM rows WHERE tkey = 'X'"), RowList{"10|0|30"});
}

TEST_F(WriteLive, InsertFromAQueryWithAndWithoutColumnList) {
    ASSERT_TRUE(StartWr());
    // Reads another table: rows go in as the query delivers them.
    EXPECT_EQ(
        Change("INSERT INTO rows (tkey, v, tname) SELECT tkey, 50, tname FROM masters WHERE tkey <> 'C'"), 2);
    EXPECT_EQ(Rows("SELECT tkey, tname FROM rows WHERE v = 50"), (RowList{"A|Alpha", "B|Beta"}));
    EXPECT_EQ(Change("INSERT INTO masters SELECT tname, tkey FROM masters WHERE tkey = 'C'"), 1);
    EXPECT_EQ(Rows("SELECT tname FROM masters WHERE tkey = 'Gamm'"), RowList{"C"});
    // A query without rows adds none and succeeds.
    EXPECT_EQ(Change("INSERT INTO rows (tkey, v) SELECT tkey, 1 FROM masters WHERE tkey = 'none'"), 0);
}

TEST_F(WriteLive, InsertSelectFromItsOwnTableAddsEachRowOnce) {
    ASSERT_TRUE(StartWr());
    EXPECT_EQ(Change("INSERT INTO rows (tkey, v, arr__2) SELECT tkey, v + 100, arr__2 FROM rows"), 3);
    EXPECT_EQ(Rows("SELECT v, arr__2 FROM rows"), (RowList{"1|2", "2|5", "3|8", "101|2", "102|5", "103|8"}));
    // Through a subquery as well.
    EXPECT_EQ(
        Change("INSERT INTO rows (tkey, v) SELECT tkey, 7 FROM masters m WHERE EXISTS (SELECT v FROM rows r "
               "WHERE r.tkey = m.tkey)"),
        2);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM rows"), RowList{"8"});
}

TEST_F(WriteLive, RowsAddedOrMovedAheadOfTheScanAreNotMetAgain) {
    // Small replies: the query reads NUMS in several batches while the statement writes.
    ASSERT_TRUE(StartWr({"--max-size", "1500"}));
    const char* summary = "SELECT COUNT(*), MIN(nval), MAX(nval), MIN(nkey), MAX(nkey) FROM nums";
    EXPECT_EQ(Change("INSERT INTO nums SELECT nkey + 1000, nval FROM nums"), 300);
    EXPECT_GT(Requests(5, 3).size(), 1u); // the scan went on after its first batch
    EXPECT_EQ(Rows(summary), RowList{"600|1|300|1|1300"});
    // nval drives the index path the query walks: each row moves up once.
    EXPECT_EQ(Change("UPDATE nums SET nval = nval + 1000 WHERE nval > 0"), 600);
    EXPECT_EQ(Rows(summary), RowList{"600|1001|1300|1|1300"});
    EXPECT_EQ(Change("DELETE FROM nums WHERE nval > 1100"), 400);
    EXPECT_EQ(Rows(summary), RowList{"200|1001|1100|1|1100"});
}

TEST_F(WriteLive, UpdateFromOldValuesOneElementAndNull) {
    ASSERT_TRUE(StartWr());
    EXPECT_EQ(Change("UPDATE rows SET v = v * 10, tname = code WHERE tkey = 'A'"), 2);
    EXPECT_EQ(Rows("SELECT v, tname FROM rows"), (RowList{"10|12", "20|AB", "3|three"}));
    // One element of an array: the others keep their values.
    EXPECT_EQ(Change("UPDATE rows SET arr__2 = arr__2 + 50 WHERE v = 3"), 1);
    EXPECT_EQ(Rows("SELECT arr__1, arr__2, arr__3 FROM rows WHERE v = 3"), RowList{"7|58|9"});
    // NULL stores the empty value of the item's type.
    Mark();
    EXPECT_EQ(Change("UPDATE rows SET zon = NULL, raw = NULL, code = NULL, price = NULL WHERE v = 3"), 1);
    std::vector<std::string> updates = Requests(3, 9);
    ASSERT_EQ(updates.size(), 1u);
    // ... RAW, BIG 300, REAL 3.5, PRICE packed zero, ZON zoned zeros, DAY.
    EXPECT_NE(updates.back().find(
                  "20 20 20 20 00 00 00 00 2c 01 00 00 00 00 00 00 00 00 0c 40 00 00 00 0f 30 30 30 "
                  "30 30 30"),
              std::string::npos)
        << updates.back();
    EXPECT_EQ(Rows(all_where("v = 3").c_str()), RowList{"B|3|7|58|9|three|||300|3.5|0|0|2000-01-03"});
    // Nothing qualifies: nothing changes, and the statement succeeds.
    EXPECT_EQ(Change("UPDATE rows SET v = 0 WHERE v = 999"), 0);
}

TEST_F(WriteLive, UpdateRefusals) {
    ASSERT_TRUE(StartWr());
    std::string info;
    EXPECT_EQ(Refused("UPDATE rows SET rowid = 1", &info), Q_INVREL);
    EXPECT_EQ(info, "Can't update column ROWID");
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"1", "2", "3"}));
}

TEST_F(WriteLive, DeleteSomeNoneAndAllRowsWithTheirCounts) {
    ASSERT_TRUE(StartWr());
    int hdl = -1, params = 0;
    ASSERT_EQ(vrex_prepare("DELETE FROM rows WHERE v = ?", &hdl, &params), 0) << q_info;
    EXPECT_EQ(params, 1);
    EXPECT_EQ(vrex_num_rows(hdl), 0);
    int32_t v = 2;
    ParamDesc desc;
    desc.number = 1;
    desc.type = VREX_INTEGER;
    desc.data = &v;
    desc.size = sizeof v;
    ParamList list{1, &desc};
    ASSERT_EQ(vrex_execute(hdl, &list), 0) << q_info;
    EXPECT_EQ(vrex_num_rows(hdl), 1);
    EXPECT_EQ(vrex_close_stmt(hdl), 0);
    EXPECT_EQ(vrex_num_rows(hdl), 0);
    // Executed again, with nothing left to delete: the empty level is committed as well.
    ASSERT_EQ(vrex_execute(hdl, &list), 0) << q_info;
    EXPECT_EQ(vrex_num_rows(hdl), 0);
    EXPECT_EQ(vrex_tx_active(), 0);
    // A placeholder without a value fails the execution.
    ParamList none{0, nullptr};
    EXPECT_EQ(vrex_execute(hdl, &none), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
    EXPECT_EQ(vrex_tx_active(), 0);
    vrex_drop_stmt(hdl);

    EXPECT_EQ(Change("DELETE FROM rows WHERE v = 99"), 0);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"1", "3"}));
    EXPECT_EQ(Change("DELETE FROM rows"), 2);
    EXPECT_EQ(Rows("SELECT v FROM rows"), RowList{});
}

TEST_F(WriteLive, ARefusedParameterValueFailsTheStatementAndChangesNothing) {
    ASSERT_TRUE(StartWr());
    // An INTEGER parameter must be four bytes; eight are refused by the conversion.
    const char* statements[] = {"INSERT INTO rows (tkey, v) VALUES ('C', ?)",
                                "UPDATE rows SET v = ? WHERE v = 1", "DELETE FROM rows WHERE v = ?"};
    int64_t wide = 1;
    for (const char* text : statements) {
        SCOPED_TRACE(text);
        int hdl = -1, params = 0;
        ASSERT_EQ(vrex_prepare(text, &hdl, &params), 0) << q_info;
        ParamDesc desc;
        desc.number = 1;
        desc.type = VREX_INTEGER;
        desc.data = &wide;
        desc.size = sizeof wide;
        ParamList list{1, &desc};
        EXPECT_EQ(vrex_execute(hdl, &list), -1);
        EXPECT_EQ(q_status, Q_INVVAL);
        EXPECT_EQ(vrex_num_rows(hdl), 0);
        EXPECT_EQ(vrex_tx_active(), 0);
        vrex_drop_stmt(hdl);
        EXPECT_EQ(Rows(kAll), kInitial);
    }
}

TEST_F(WriteLive, ChangesAlongThePathTheQueryWalksHappenOncePerRow) {
    ASSERT_TRUE(StartWr());
    // v drives the index path: a row moved further up the index is not met again.
    EXPECT_EQ(Change("UPDATE rows SET v = v + 1 WHERE v >= 1"), 3);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"2", "3", "4"}));
    EXPECT_EQ(Change("UPDATE rows SET v = v + 10 WHERE v > 0"), 3);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"12", "13", "14"}));
    // Moving the rows to another chain while walking the chain of A.
    EXPECT_EQ(Change("UPDATE rows SET tkey = 'B' WHERE tkey = 'A'"), 2);
    EXPECT_EQ(Rows("SELECT tkey FROM rows"), (RowList{"B", "B", "B"}));
    // Deleting along the chain that is walked.
    EXPECT_EQ(Change("DELETE FROM rows WHERE tkey = 'B'"), 3);
    EXPECT_EQ(Rows("SELECT v FROM rows"), RowList{});
}

TEST_F(WriteLive, AFailureOnALaterRowLeavesTheTableAsItWas) {
    // The second delete and the second put of a connection fail on the server.
    ASSERT_TRUE(StartWr({"--fault", "3/10=cond:-23@2", "--fault", "3/6=cond:16@2"}));
    EXPECT_EQ(Refused("DELETE FROM rows"), Q_FAILED);
    EXPECT_EQ(Requests(3, 10).size(), 2u);
    EXPECT_EQ(Rows(kAll), kInitial);
    EXPECT_EQ(Refused("INSERT INTO rows (tkey, v) SELECT tkey, 60 FROM masters"), Q_FAILED);
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"1", "2", "3"}));

    // A value that does not convert on the second row.
    std::string info;
    EXPECT_EQ(Refused("UPDATE rows SET v = code", &info), Q_INVVAL);
    EXPECT_EQ(info, "V: Conversion failed");
    EXPECT_EQ(Rows("SELECT v FROM rows"), (RowList{"1", "2", "3"}));

    // The first master has no details; the second has.
    EXPECT_EQ(Refused("DELETE FROM masters"), Q_FAILED);
    EXPECT_EQ(Rows("SELECT tkey FROM masters"), (RowList{"C", "A", "B"}));
    EXPECT_EQ(vrex_tx_active(), 0);
}

TEST_F(WriteLive, UpdateFallsBackToModeOneWhenTheServerRefusesModeTwo) {
    ASSERT_TRUE(StartWr({"--fault", "3/9=cond:-31@1"}));
    EXPECT_EQ(Change("UPDATE rows SET tname = 'uno' WHERE v = 1"), 1);
    EXPECT_EQ(Requests(3, 9).size(), 2u);
    EXPECT_EQ(Rows("SELECT tname FROM rows WHERE v = 1"), RowList{"uno"});
}

TEST_F(WriteLive, ARecordLongerThanTheBufferIsRefusedBeforeAnyRequest) {
    ASSERT_TRUE(StartWr());
    std::string info;
    EXPECT_EQ(Refused("INSERT INTO wide (wkey) VALUES ('a')", &info), Q_FAILED);
    EXPECT_EQ(info, "WIDE: record too long (5204 bytes)");
    EXPECT_EQ(Requests(3, 6).size(), 0u);
    EXPECT_EQ(Change("DELETE FROM wide"), 0); // no rows: nothing to refuse
}

} // namespace
} // namespace image_test
