// Names of a live IMAGE database: aliases given to items and tables, and names that the naming
// rules make equal (answers altered through the DBINFO hook).
#include <cstring>
#include <string>

#include "dbclient/idb.h"
#include "engine/image/db_call.h"
#include "engine/image/image_live.h"
#include "engine/trace_capture.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

// Aliases are set on an open database, then looked up by name and read back through the table,
// column and foreign key descriptions, which must all give the new names.
TEST_F(ImageLive, ItemAndTableAliasesAnswerToBothNames) {
    ASSERT_TRUE(Start());
    auto db = OpenDirect("ORDERS");
    int customers = TableIdx(*db, "CUSTOMERS");
    int orders = TableIdx(*db, "ORDERS");
    int cust_no = FieldIdx(*db, customers, "CUST_NO");
    std::string trace;
    {
        engine_test::TraceCapture capture("S2");
        EXPECT_EQ(db->SetItemAlias(FieldHdl{0, customers, cust_no, -1}, "CLIENT"), 0);
        // A second alias replaces the first instead of adding to it: KUNDE and the prior name
        // CUST_NO find the column afterwards, CLIENT gives -1.
        EXPECT_EQ(db->SetItemAlias(FieldHdl{0, customers, cust_no, -1}, "KUNDE"), 0);
        EXPECT_EQ(db->SetTableAlias(TableHdl{0, customers}, "CLIENTS"), 0);
        trace = capture.text();
    }
    EXPECT_NE(trace.find("Alias: Item CUST_NO as CLIENT"), std::string::npos) << trace;
    // The name before the first alias stays the prior name.
    EXPECT_NE(trace.find("Alias: Item CUST_NO as KUNDE"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Alias: Table CUSTOMERS as CLIENTS"), std::string::npos) << trace;
    EXPECT_EQ(db->FindField(customers, "KUNDE", 0), cust_no);
    EXPECT_EQ(db->FindField(customers, "CUST_NO", 0), cust_no);
    EXPECT_EQ(db->FindField(customers, "CLIENT", 0), -1);
    // The item is shared: ORDERS' column is renamed with it.
    EXPECT_EQ(db->FindField(orders, "KUNDE", 0), FieldIdx(*db, orders, "CUST_NO"));
    EXPECT_EQ(db->FindTable("CLIENTS"), customers);
    EXPECT_EQ(db->FindTable("CUSTOMERS"), customers);
    TableInfo info;
    ASSERT_EQ(db->GetTableInfo(customers, &info), 0);
    EXPECT_STREQ(info.name, "CLIENTS");
    FieldInfo fi;
    ASSERT_EQ(db->GetFieldInfo(FieldHdl{0, orders, FieldIdx(*db, orders, "CUST_NO"), -1}, &fi), 0);
    EXPECT_STREQ(fi.name, "KUNDE");
    ForeignKeyInfo fk;
    // Read after the renames, so it shows that the key description gives the current names. Both
    // ends are the one shared item, hence KUNDE as master and as detail column.
    ASSERT_EQ(db->GetForeignKeyInfo(customers, 0, &fk), 0);
    EXPECT_STREQ(fk.master_table, "CLIENTS");
    EXPECT_STREQ(fk.master_column, "KUNDE");
    EXPECT_STREQ(fk.detail_column, "KUNDE");
}

// Item 1 and 2 of the paths fixture become A#B and A$B, sets 1 and 2 S#T and S$T.
void put_name(void* buffer, const char* name) {
    char* out = static_cast<char*>(buffer);
    // The name fills 16 bytes, padded with blanks and without a terminator. Bytes from 16 on keep
    // the library's answer, so only the name changes. A name must not be longer than 16.
    std::memset(out, ' ', 16);
    std::memcpy(out, name, std::strlen(name));
}

// Lets the library answer first and then overwrites the name in a successful answer. Mode 102 with
// number 2 picks row 0, entry 1, so item 2 becomes A$B; mode -202 with number 1 gives S#T.
int equal_names(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer) {
    int rc = idb_info(dbid, qualifier, mode, status, buffer);
    // Stays 0 for a null qualifier, which matches neither 1 nor 2, so such an answer passes
    // unchanged.
    int32_t number = 0;
    if (qualifier != nullptr)
        std::memcpy(&number, qualifier, 4);
    if (rc == 0 && (mode == 102 || mode == -202) && (number == 1 || number == 2)) {
        const char* names[2][2] = {{"A#B", "A$B"}, {"S#T", "S$T"}};
        put_name(buffer, names[mode == 102 ? 0 : 1][number - 1]);
    }
    return rc;
}

TEST_F(ImageLive, NamesMadeEqualFindTheFirstAndStayReachableByTheirPriorNames) {
    ASSERT_TRUE(StartFixtures());
    // Must come before the open, since the names are read and converted while the database opens.
    image_set_dbinfo_fn(equal_names);
    std::string trace;
    std::unique_ptr<ImageDb6> db;
    {
        engine_test::TraceCapture capture("S2");
        db = OpenDirect("paths");
        trace = capture.text();
    }
    ASSERT_EQ(db->TableCount(), 3);
    EXPECT_NE(trace.find("Alias: Table S#T as S_T"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Alias: Table S$T as S_T"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Alias: Item A#B as A_B"), std::string::npos) << trace;
    // Both sets are now S_T, and the shared name finds the lower index. The prior names still tell
    // them apart: S#T gives 0, S$T gives 1.
    EXPECT_EQ(db->FindTable("S_T"), 0);
    EXPECT_EQ(db->FindTable("S#T"), 0);
    EXPECT_EQ(db->FindTable("S$T"), 1);
    // SALES holds items 3, 4, 2, 1 in this order (DAY, QTY, PROD, CUST).
    int sales = TableIdx(*db, "SALES");
    const TableDesc& t = db->table(sales);
    int first = -1, second = -1;
    // Finds the two columns named A_B in column order. With items 3, 4, 2, 1, the first is at
    // index 2 (item 2, once A$B) and the second at index 3 (item 1, once A#B), so item order and
    // column order differ here.
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (first < 0 && t.columns[i].item->name == "A_B")
            first = static_cast<int>(i);
        else if (t.columns[i].item->name == "A_B")
            second = static_cast<int>(i);
    }
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(db->FindField(sales, "A_B", 0), first);
    // The prior names come from the items found above, so the check does not depend on which of
    // the two stands first in the set.
    EXPECT_EQ(db->FindField(sales, t.columns[static_cast<size_t>(first)].item->prior_name.c_str(), 0), first);
    EXPECT_EQ(db->FindField(sales, t.columns[static_cast<size_t>(second)].item->prior_name.c_str(), 0),
              second);
}

} // namespace
} // namespace image_test
