// The catalog of IMAGE databases served by a live zvdbsrv, through the engine interface (tables,
// columns, index entries, foreign keys) and through the binding itself (roles, lookups, full-text
// fields, marks).
#include <cstring>
#include <string>
#include <vector>

#include "engine/image/image_live.h"
#include "engine/mgmt/mgmt.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace image_test {
namespace {

// Compares the catalog of served databases with expected tables, columns, indexes and foreign
// keys, by two routes. The vrex_ calls work on the database opened through the engine and count
// from 1, while the methods of a directly opened binding count tables, fields and entries from 0.
// The Expect helpers walk one list entry by entry and then ask for one more, so a surplus entry
// fails a test as surely as a missing one. The numbers depend on the order of sets and items in
// the served databases, so a change there shifts them here.
struct ColumnCase {
    const char* name;
    int type;
    int length;
    int display;
    int scale;
};

// Every column of table number t (from 1) in order, compared with the cases.
void ExpectColumns(int t, const std::vector<ColumnCase>& cases) {
    ColumnInfo col;
    int c = 1;
    for (const ColumnCase& want : cases) {
        // A fatal assertion leaves only this helper, not the test that called it, so the checks of
        // the following tables still run after a mismatch.
        ASSERT_EQ(vrex_columns(t, c, &col), 0) << want.name;
        EXPECT_STREQ(col.name, want.name);
        EXPECT_EQ(col.type, want.type) << want.name;
        // For text the length is one more than the display width (CUST_NO has 9 and 8); for the
        // other types it is the size of the delivered value, such as 4 for an integer.
        EXPECT_EQ(col.length, want.length) << want.name;
        EXPECT_EQ(col.display, want.display) << want.name;
        EXPECT_EQ(col.scale, want.scale) << want.name;
        ++c;
    }
    // By now c is one past the last expected column, so a further column in the catalog would make
    // this call succeed and fail the test.
    EXPECT_EQ(vrex_columns(t, c, &col), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
}

// One expected index entry. In the cases below kind 1 is the record number and kind 2 a key item
// or a named index; type, precision, scale and length describe the entry's first column, with
// precision holding the display width.
struct IndexCase {
    int kind;
    int non_unique;
    const char* index_name;
    int part_count;
    const char* column;
    int type;
    int precision;
    int scale;
    int length;
};

void ExpectIndexes(int t, const std::vector<IndexCase>& cases) {
    IndexInfo info;
    int i = 1;
    for (const IndexCase& want : cases) {
        ASSERT_EQ(vrex_index(t, i, &info), 0) << want.index_name;
        EXPECT_EQ(info.kind, want.kind) << want.index_name;
        EXPECT_EQ(info.non_unique, want.non_unique) << want.index_name;
        EXPECT_STREQ(info.index_name, want.index_name);
        // An entry stands for its index's first column, so the ordinal stays 1 even where
        // part_count is 2.
        EXPECT_EQ(info.ordinal, 1) << want.index_name;
        EXPECT_EQ(info.part_count, want.part_count) << want.index_name;
        EXPECT_STREQ(info.column_name, want.column) << want.index_name;
        EXPECT_EQ(info.type, want.type) << want.index_name;
        EXPECT_EQ(info.precision, want.precision) << want.index_name;
        EXPECT_EQ(info.scale, want.scale) << want.index_name;
        EXPECT_EQ(info.length, want.length) << want.index_name;
        ++i;
    }
    EXPECT_EQ(vrex_index(t, i, &info), -1);
    // Unlike columns, tables and foreign keys, the end of the index list leaves q_status at 0, so
    // a caller has to go by the -1 alone.
    EXPECT_EQ(q_status, 0);
}

// The part of a foreign key that differs between the entries of one master; the database and
// master names are passed once to ExpectForeignKeys.
struct ForeignKeyCase {
    const char* master_column;
    const char* detail_table;
    const char* detail_column;
};

// With no cases the loop is skipped and the very first request must already report the end, which
// is how the detail sets are checked.
void ExpectForeignKeys(int t, const char* database, const char* master,
                       const std::vector<ForeignKeyCase>& cases) {
    ForeignKeyInfo info;
    int k = 1;
    for (const ForeignKeyCase& want : cases) {
        ASSERT_EQ(vrex_fkeys(t, k, &info), 0) << want.detail_table;
        EXPECT_STREQ(info.database, database);
        EXPECT_STREQ(info.master_table, master);
        EXPECT_STREQ(info.master_column, want.master_column);
        EXPECT_STREQ(info.detail_table, want.detail_table);
        EXPECT_STREQ(info.detail_column, want.detail_column);
        ++k;
    }
    EXPECT_EQ(vrex_fkeys(t, k, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
}

// The record number's entry is the same for each table: unique, one part, an integer of 4 bytes
// shown in 11 characters. It comes second in a master, after the key item, and first in a detail.
const IndexCase kRowId = {1, 0, "ROWID", 1, "ROWID", VREX_INTEGER, 11, 0, 4};

TEST_F(ImageLive, DemoCatalogThroughTheEngineInterface) {
    ASSERT_TRUE(Start());
    ASSERT_EQ(vrex_open_db("IMAGE6", Path("ORDERS").c_str(), 0, 0, nullptr, nullptr, nullptr), 0) << q_info;
    const char* tables[] = {"CUSTOMERS", "PRODUCTS", "ORDER_NOS", "ORDERS", "ORDER_LINES"};
    TableInfo info;
    for (int t = 1; t <= 5; ++t) {
        ASSERT_EQ(vrex_tables(t, &info), 0);
        EXPECT_EQ(info.kind, VREX_TABLE);
        EXPECT_STREQ(info.owner, "ORDERS");
        EXPECT_STREQ(info.name, tables[t - 1]);
        EXPECT_EQ(info.cardinality, -1);
        EXPECT_EQ(info.remarks, nullptr);
    }
    // One past the fifth table, so a sixth one in the catalog would be noticed.
    EXPECT_EQ(vrex_tables(6, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);

    ExpectColumns(1, {{"CUST_NO", VREX_VARCHAR, 9, 8, 0},
                      {"NAME", VREX_VARCHAR, 31, 30, 0},
                      {"CITY", VREX_VARCHAR, 21, 20, 0},
                      {"COUNTRY", VREX_VARCHAR, 3, 2, 0},
                      {"CREDIT_LIMIT", VREX_DOUBLE, 8, 16, 2},
                      {"ROWID", VREX_INTEGER, 4, 11, 0}});
    // An array item gives one column per element.
    std::vector<ColumnCase> products = {{"PROD_NO", VREX_VARCHAR, 11, 10, 0},
                                        {"DESCRIPTION", VREX_VARCHAR, 61, 60, 0},
                                        {"PRICE", VREX_DOUBLE, 8, 16, 2},
                                        {"STOCK", VREX_INTEGER, 4, 11, 0},
                                        {"WEIGHT", VREX_DOUBLE, 8, 11, 2}};
    // The cases keep only pointers to the names, so these strings must outlive the products list.
    // They are all made before the first c_str() is taken, because a growing vector may move its
    // strings and leave earlier pointers dangling.
    std::vector<std::string> months;
    for (int m = 1; m <= 12; ++m)
        months.push_back("MONTHLY_QTY__" + std::to_string(m));
    for (const std::string& m : months)
        products.push_back({m.c_str(), VREX_INTEGER, 4, 11, 0});
    // The record number follows the array's elements: 5 plain columns, 12 months and this one make
    // 18 columns in all.
    products.push_back({"ROWID", VREX_INTEGER, 4, 11, 0});
    ExpectColumns(2, products);
    ExpectColumns(4, {{"ORDER_NO", VREX_INTEGER, 4, 11, 0},
                      {"CUST_NO", VREX_VARCHAR, 9, 8, 0},
                      {"ORDER_DATE", VREX_DATE, 8, 10, 0},
                      {"SHIP_DATE", VREX_DATE, 8, 10, 0},
                      {"STATUS", VREX_VARCHAR, 2, 1, 0},
                      {"NOTE", VREX_VARCHAR, 41, 40, 0},
                      {"ROWID", VREX_INTEGER, 4, 11, 0}});

    // A master: its key item, the record number, then its indexes; a detail: the record number
    // and its indexes. A multi-segment index is one entry named after its first column.
    ExpectIndexes(1, {{2, 0, "CUST_NO", 1, "CUST_NO", VREX_VARCHAR, 8, 0, 9},
                      kRowId,
                      {2, 1, "CUST_NAME", 1, "NAME", VREX_VARCHAR, 30, 0, 31},
                      {2, 1, "CUST_PLACE", 2, "COUNTRY", VREX_VARCHAR, 2, 0, 3}});
    // The key of this master is an integer, so its entry shows 11 and 4 where the text key of
    // CUSTOMERS shows 8 and 9.
    ExpectIndexes(3, {{2, 0, "ORDER_NO", 1, "ORDER_NO", VREX_INTEGER, 11, 0, 4}, kRowId});
    ExpectIndexes(4, {kRowId});
    // LINE_KEY has two parts but gives one entry, described by ORDER_NO, its first column.
    ExpectIndexes(5, {kRowId, {2, 1, "LINE_KEY", 2, "ORDER_NO", VREX_INTEGER, 11, 0, 4}});

    ExpectForeignKeys(1, "ORDERS", "CUSTOMERS", {{"CUST_NO", "ORDERS", "CUST_NO"}});
    ExpectForeignKeys(2, "ORDERS", "PRODUCTS", {{"PROD_NO", "ORDER_LINES", "PROD_NO"}});
    // A master with two details gives one entry per detail: k = 1 is ORDERS, k = 2 is ORDER_LINES,
    // and k = 3 must report the end.
    ExpectForeignKeys(3, "ORDERS", "ORDER_NOS",
                      {{"ORDER_NO", "ORDERS", "ORDER_NO"}, {"ORDER_NO", "ORDER_LINES", "ORDER_NO"}});
    ExpectForeignKeys(4, "ORDERS", "ORDERS", {}); // details report none of their own
    ExpectForeignKeys(5, "ORDERS", "ORDER_LINES", {});
}

TEST_F(ImageLive, EveryItemTypeAsAColumn) {
    ASSERT_TRUE(StartFixtures());
    ASSERT_EQ(vrex_open_db("IMAGE6", Path("item-types").c_str(), 0, 0, nullptr, nullptr, "TYPES"), 0)
        << q_info;
    TableInfo info;
    ASSERT_EQ(vrex_tables(1, &info), 0);
    // The name passed as the last argument of vrex_open_db becomes the owner; with a null pointer
    // there, the demo test above gets ORDERS, the name in its path.
    EXPECT_STREQ(info.owner, "TYPES");
    EXPECT_STREQ(info.name, "ALL");
    // Widths leave room for a sign: a two-byte integer needs 6 characters ("-32768"), a four-byte
    // one 11. INT8 is delivered as a double with scale 0, since the integer type used here has
    // only 4 bytes.
    ExpectColumns(1, {{"CHARS", VREX_VARCHAR, 11, 10, 0},
                      {"UPPER", VREX_VARCHAR, 5, 4, 0},
                      {"RAW", VREX_VARCHAR, 4, 3, 0},
                      {"INT2", VREX_INTEGER, 4, 6, 0},
                      {"INT4", VREX_INTEGER, 4, 11, 0},
                      {"INT8", VREX_DOUBLE, 8, 16, 0},
                      {"JINT", VREX_INTEGER, 4, 11, 0},
                      {"LOGICAL", VREX_INTEGER, 4, 6, 0},
                      {"REAL4", VREX_DOUBLE, 8, 11, 2},
                      {"REAL8", VREX_DOUBLE, 8, 16, 2},
                      {"PACKED", VREX_DOUBLE, 8, 16, 2},
                      {"ZONED", VREX_DOUBLE, 8, 7, 0},
                      {"DAY", VREX_DATE, 8, 10, 0},
                      {"LIST__1", VREX_VARCHAR, 11, 10, 0},
                      {"LIST__2", VREX_VARCHAR, 11, 10, 0},
                      {"LIST__3", VREX_VARCHAR, 11, 10, 0},
                      {"RAW_FLAGS", VREX_INTEGER, 4, 11, 0},
                      {"ROWID", VREX_INTEGER, 4, 11, 0}});
}

TEST_F(ImageLive, ColumnsRecordOffsetsAndLookupsByKind) {
    ASSERT_TRUE(StartFixtures());
    auto db = OpenDirect("item-types");
    ASSERT_EQ(db->TableCount(), 1);
    const TableDesc& all = db->table(0);
    // Offsets are the running sum of size x count; the record number comes last at -1.
    const int offsets[] = {0, 10, 14, 17, 19, 23, 31, 35, 37, 41, 49, 53, 59, 63, 93, -1};
    // The sizes must match before the loop, which indexes offsets by column number.
    ASSERT_EQ(all.columns.size(), std::size(offsets));
    // Nothing is padded: INT4 starts at the odd offset 19, right after the two bytes of INT2 at
    // 17. LIST at 63 holds 3 elements of 10 bytes, so RAW_FLAGS starts at 93.
    for (size_t i = 0; i < all.columns.size(); ++i)
        EXPECT_EQ(all.columns[i].offset, offsets[i]) << all.columns[i].item->name;
    EXPECT_EQ(all.columns.back().role, ItemRole_RowId);
    // An array counts as one field here, so 16 fields stand for the 18 columns that the engine
    // interface lists for the same set.
    EXPECT_EQ(db->FieldCount(0), 16);
    EXPECT_EQ(db->FieldCount(1), -1);
    EXPECT_EQ(db->ElementCount(0, 13), 3);
    // kind 0 sees plain columns only, kind 1 array columns only.
    EXPECT_EQ(db->FindField(0, "CHARS", 0), 0);
    EXPECT_EQ(db->FindField(0, "CHARS", 1), -1);
    EXPECT_EQ(db->FindField(0, "LIST", 0), -1);
    EXPECT_EQ(db->FindField(0, "LIST", 1), 13);
    EXPECT_EQ(db->FindField(0, "ROWID", 0), 15);
    EXPECT_EQ(db->FindField(0, "chars", 0), -1); // names are compared as stored
    // An unknown table number gives -1 like an unknown name, so lookups can be tried without
    // checking the number first.
    EXPECT_EQ(db->FindField(5, "CHARS", 0), -1);
    EXPECT_EQ(db->FindTable("ALL"), 0);
    EXPECT_EQ(db->FindTable("NONE"), -1);

    FieldInfo fi;
    // A handle holds database, table, field and element, the element counted from 0, so 2 is the
    // column that the engine interface calls LIST__3.
    EXPECT_EQ(db->GetFieldInfo(FieldHdl{0, 0, 13, 2}, &fi), 0);
    EXPECT_STREQ(fi.name, "LIST");
    EXPECT_EQ(db->GetFieldInfo(FieldHdl{0, 0, 13, 3}, &fi), -1);  // past the last element
    EXPECT_EQ(db->GetFieldInfo(FieldHdl{0, 0, 13, -1}, &fi), -1); // an array needs an element
    EXPECT_EQ(db->GetFieldInfo(FieldHdl{0, 0, 0, 0}, &fi), 0);    // a plain item's only element
    EXPECT_EQ(db->GetFieldInfo(FieldHdl{0, 0, 0, 1}, &fi), -1);
    // A database index of -1 makes GetFieldInfo answer -1, and so does a wrong element; a field
    // number beyond the set ends the process instead, as the death checks below show.
    EXPECT_EQ(db->GetFieldInfo(FieldHdl{-1, 0, 0, -1}, &fi), -1);
    // Field 12 is DAY; the date's format and base year travel with the field's description.
    EXPECT_EQ(db->GetFieldInfo(FieldHdl{0, 0, 12, -1}, &fi), 0);
    EXPECT_EQ(fi.type, FldType_Date);
    EXPECT_EQ(fi.date_format, 1);
    EXPECT_EQ(fi.date_base_year, 1972);
    EXPECT_TRUE(db->valid(FieldHdl{7, 0, 15, -1})); // the database index plays no part
    EXPECT_FALSE(db->valid(FieldHdl{0, 0, 16, -1}));
    EXPECT_FALSE(db->valid(TableHdl{0, 1}));
    EXPECT_EQ(db->DbType(), 2);
    // Handles the engine did not get from this database are engine faults.
    EXPECT_DEATH(db->GetFieldInfo(FieldHdl{0, 0, 16, -1}, &fi), "valid\\(hdl\\)");
    // A death check runs its statement in a child process, so db stays usable here for the checks
    // that follow. The pattern has to match the failed condition printed there, hence the escaped
    // brackets.
    EXPECT_DEATH(db->SetTableAlias(TableHdl{0, 1}, "X"), "valid\\(thdl\\)");
    EXPECT_DEATH(db->GetFtsField(FieldHdl{0, 0, 99, -1}, nullptr, nullptr), "valid\\(fhdl\\)");
}

TEST_F(ImageLive, AWriteOutsideATransactionAndANullPathAreFaults) {
    ASSERT_TRUE(StartFixtures());
    auto db = OpenDirect("item-types");
    // A null candidate counts as one without an index, so adding the path already stops the
    // process and no path comes back.
    EXPECT_DEATH(db->AddRelAccess(TableHdl{0, 0}, IdxHdl{0}, 1, nullptr, 0), "Acc_HasIndex");
    EXPECT_DEATH(db->StartAccess(nullptr), "vacc");
    EXPECT_DEATH(db->FetchAccess(nullptr, nullptr), "vacc");
    // No transaction has been started on this database, and the delete is refused on the
    // transaction level for that reason.
    EXPECT_DEATH(db->DeleteRecord(TableHdl{0, 0}, 1), "tx_lvl");
    EXPECT_EQ(db->Lock(TableHdl{0, 0}), 0); // lock mode 0 never locks
    // A lock mode of 0 must leave no entry behind either, besides returning success.
    EXPECT_TRUE(db->lock_map().empty());
}

TEST_F(ImageLive, IndexEntriesRolesAndMarks) {
    ASSERT_TRUE(StartFixtures());
    auto db = OpenDirect("indexes");
    int parts = TableIdx(*db, "PARTS");
    int old_parts = TableIdx(*db, "OLD_PARTS");
    IndexInfo info;
    // A detail: record number, BY-CODE (two segments, the first inside CODE), BY-NAME; then -1.
    ASSERT_EQ(db->GetIndexInfo(parts, 0, &info), 0);
    // Entry 0 is the record number here, because PARTS is a detail and has no key item to come
    // before it.
    EXPECT_EQ(info.kind, 1);
    ASSERT_EQ(db->GetIndexInfo(parts, 1, &info), 0);
    EXPECT_STREQ(info.index_name, "BY_CODE");
    // The entry is named after CODE although the index starts inside that column; the role check
    // further down shows that CODE still does not count as indexed.
    EXPECT_STREQ(info.column_name, "CODE");
    EXPECT_EQ(info.part_count, 2);
    ASSERT_EQ(db->GetIndexInfo(parts, 2, &info), 0);
    EXPECT_STREQ(info.index_name, "BY_NAME");
    EXPECT_EQ(db->GetIndexInfo(parts, 3, &info), -1);
    EXPECT_EQ(db->GetIndexInfo(parts, -1, &info), -1);
    EXPECT_EQ(db->GetIndexInfo(9, 0, &info), -1);
    // OLD_PARTS has the record number at 0 and the shared index at 1, so 2 is already past its
    // end.
    ASSERT_EQ(db->GetIndexInfo(old_parts, 1, &info), 0);
    EXPECT_STREQ(info.index_name, "BY_NAME"); // one index shared by two sets
    EXPECT_EQ(db->GetIndexInfo(old_parts, 2, &info), -1);

    // Roles: NAME starts a case-insensitive index; CODE's index starts inside it, so CODE has no
    // index of its own; SEQ none.
    const TableDesc& t = db->table(parts);
    int code = FieldIdx(*db, parts, "CODE");
    int name = FieldIdx(*db, parts, "NAME");
    int seq = FieldIdx(*db, parts, "SEQ");
    // Roles are bits that combine: this column starts an index and its keys are compared without
    // regard to case.
    EXPECT_EQ(t.columns[static_cast<size_t>(name)].role, ItemRole_Index | ItemRole_KeyIgnoreCase);
    EXPECT_EQ(t.columns[static_cast<size_t>(code)].role, 0);
    EXPECT_EQ(t.columns[static_cast<size_t>(seq)].role, 0);
    // Fatal, because the next lines read through this pointer.
    ASSERT_NE(t.columns[static_cast<size_t>(name)].index_ref, nullptr);
    EXPECT_EQ(t.columns[static_cast<size_t>(name)].index_ref->index->name, "BY_NAME");
    // A weight of -1 is the state before any mark is set.
    EXPECT_EQ(t.columns[static_cast<size_t>(name)].index_ref->weight, -1);

    // SetFieldMark answers 0 when it stored the mark in the column's index entry, 1 when the
    // column has no index entry to hold it, and -1 for a handle that is not valid, as the calls
    // below show.
    EXPECT_EQ(db->SetFieldMark(FieldHdl{0, parts, name, -1}, 7), 0);
    EXPECT_EQ(t.columns[static_cast<size_t>(name)].index_ref->weight, 7);
    // The other set's entry for the same index keeps its weight.
    const TableDesc& o = db->table(old_parts);
    // Each set has index entries of its own that point to the index, so marking NAME in PARTS must
    // not reach this one.
    EXPECT_EQ(o.index_entries[0].weight, -1);
    EXPECT_EQ(db->SetFieldMark(FieldHdl{0, parts, code, -1}, 7), 1);
    EXPECT_EQ(db->SetFieldMark(FieldHdl{0, -1, code, -1}, 7), -1);
}

TEST_F(ImageLive, PathsKeysAndSearchItems) {
    ASSERT_TRUE(StartFixtures());
    auto db = OpenDirect("paths");
    int customers = TableIdx(*db, "CUSTOMERS");
    int products = TableIdx(*db, "PRODUCTS");
    int sales = TableIdx(*db, "SALES");
    ForeignKeyInfo info;
    ASSERT_EQ(db->GetForeignKeyInfo(customers, 0, &info), 0);
    EXPECT_STREQ(info.database, "PATHS");
    // The database is opened as "paths" but reported in upper case.
    EXPECT_STREQ(info.master_table, "CUSTOMERS");
    EXPECT_STREQ(info.master_column, "CUST");
    EXPECT_STREQ(info.detail_table, "SALES");
    EXPECT_STREQ(info.detail_column, "CUST");
    // A 1 means the number is in range but has no foreign key to report, a -1 that it is out of
    // range. For CUSTOMERS, 0 gives the key, 1 gives 1 and 2 gives -1, so a caller must not treat
    // the two results alike.
    EXPECT_EQ(db->GetForeignKeyInfo(customers, 1, &info), 1);
    EXPECT_EQ(db->GetForeignKeyInfo(customers, 2, &info), -1);
    EXPECT_EQ(db->GetForeignKeyInfo(customers, -1, &info), -1);
    ASSERT_EQ(db->GetForeignKeyInfo(products, 0, &info), 0);
    EXPECT_STREQ(info.detail_column, "PROD");
    // A detail with two paths: 0 .. 2 give 1, 3 is out of range.
    for (int n = 0; n <= 2; ++n)
        EXPECT_EQ(db->GetForeignKeyInfo(sales, n, &info), 1) << n;
    EXPECT_EQ(db->GetForeignKeyInfo(sales, 3, &info), -1);

    const TableDesc& s = db->table(sales);
    EXPECT_EQ(s.type, SetType_Detail);
    // A detail has no key item and holds 0 here; for the master below the same member is the item
    // number of its key.
    EXPECT_EQ(s.mitem, 0);
    ASSERT_EQ(s.path.size(), 2u);
    // The path points at the very descriptor that the database holds, not at a copy, so the table
    // descriptors must stay where they are once paths refer to them.
    EXPECT_EQ(s.path[0].set, &db->table(customers));
    int cust = FieldIdx(*db, sales, "CUST");
    int day = FieldIdx(*db, sales, "DAY");
    // CUST links SALES to a master and so has the search role; DAY belongs to the same set but has
    // no role.
    EXPECT_EQ(s.columns[static_cast<size_t>(cust)].role, ItemRole_Search);
    EXPECT_EQ(s.columns[static_cast<size_t>(day)].role, 0);
    const TableDesc& c = db->table(customers);
    EXPECT_EQ(c.type, SetType_Manual);
    EXPECT_EQ(c.columns[0].role, ItemRole_Key);
    EXPECT_EQ(c.mitem, c.columns[0].item->itemno);
}

TEST_F(ImageLive, FullTextFields) {
    ASSERT_TRUE(StartFixtures());
    auto db = OpenDirect("fulltext");
    int docs = TableIdx(*db, "DOCS");
    int notes = TableIdx(*db, "NOTES");
    const TableDesc& d = db->table(docs);
    // Fatal, since the checks below index the first two fields.
    ASSERT_EQ(d.fts.size(), 2u);
    EXPECT_EQ(d.fts[0].name, "WORDS");
    EXPECT_EQ(d.fts[0].max_len, 20);
    EXPECT_EQ(d.fts[0].min_len, 2);
    EXPECT_EQ(d.fts[0].seg_cnt, 2);
    EXPECT_EQ(d.fts[1].name, "TITLE"); // an unnamed field takes its item's name
    EXPECT_EQ(d.fts[1].seg_cnt, 1);
    ASSERT_EQ(db->table(notes).fts.size(), 2u);

    // The number is the one the set's list gives: fields follow the items and indexes.
    EXPECT_EQ(db->FindFtsField(docs, "words"), d.fts[0].fldno);
    // Full-text names are found whatever their case, unlike column names, where "chars" does not
    // find CHARS.
    EXPECT_EQ(db->FindFtsField(docs, "Title"), d.fts[1].fldno);
    EXPECT_NE(d.fts[0].fldno, d.fts[1].fldno);
    // The field numbers start beyond the last position of the item list, so a full-text field
    // cannot be mistaken for an item.
    EXPECT_GT(d.fts[0].fldno, static_cast<int>(db->items().items.size()) - 1);
    EXPECT_EQ(db->FindFtsField(notes, "WORDS"), db->table(notes).fts[0].fldno);
    // Both sets have a field named WORDS with a number of its own, so a lookup has to name the set
    // as well.
    EXPECT_NE(db->FindFtsField(notes, "WORDS"), d.fts[0].fldno);
    EXPECT_EQ(db->FindFtsField(docs, "NOTE"), -1);
    EXPECT_EQ(db->FindFtsField(7, "WORDS"), -1);

    // TITLE is a whole segment of WORDS (the first field in order); BODY too; ID of none.
    int max_len = 99, min_len = 99;
    // TITLE also has a field of its own, yet WORDS is returned because it comes first in the set's
    // list. Both lengths start at 99, so the 20 and 2 checked next must have been written by the
    // call.
    EXPECT_EQ(db->GetFtsField(FieldHdl{0, docs, FieldIdx(*db, docs, "TITLE"), -1}, &max_len, &min_len),
              d.fts[0].fldno);
    EXPECT_EQ(max_len, 20);
    EXPECT_EQ(min_len, 2);
    // A caller that needs only the field number may pass null for both lengths.
    EXPECT_EQ(db->GetFtsField(FieldHdl{0, docs, FieldIdx(*db, docs, "BODY"), -1}, nullptr, nullptr),
              d.fts[0].fldno);
    // Without a matching field the lengths are set to 0 rather than left alone; otherwise the 20
    // and 2 of the first call would still be here.
    EXPECT_EQ(db->GetFtsField(FieldHdl{0, docs, FieldIdx(*db, docs, "ID"), -1}, &max_len, &min_len), -1);
    EXPECT_EQ(max_len, 0);
    EXPECT_EQ(min_len, 0);
}

TEST_F(ImageLive, NoFullTextFieldsWithoutTheCapability) {
    // The same database as in the test above, served with another capability value, so the fields
    // found there must now be absent.
    ASSERT_TRUE(StartFixtures("0x10"));
    auto db = OpenDirect("fulltext");
    for (int t = 0; t < db->TableCount(); ++t)
        EXPECT_TRUE(db->table(t).fts.empty());
    int docs = TableIdx(*db, "DOCS");
    int max_len = 5, min_len = 5;
    // TITLE was served by WORDS above; now the answer is -1 and both lengths drop from 5 to 0,
    // just as for a column without a full-text field.
    EXPECT_EQ(db->GetFtsField(FieldHdl{0, docs, FieldIdx(*db, docs, "TITLE"), -1}, &max_len, &min_len), -1);
    EXPECT_EQ(max_len, 0);
    EXPECT_EQ(min_len, 0);
    EXPECT_EQ(db->FindFtsField(docs, "WORDS"), -1);
}

} // namespace
} // namespace image_test
