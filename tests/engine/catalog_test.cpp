// The catalog through the engine interface over two in-memory databases and views: numbering,
// end and out-of-range statuses, array elements, lookups and database names.
#include <gtest/gtest.h>

#include <string>

#include "engine/mgmt/mgmt.h"
#include "engine/support/engine_fixture.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace engine_test {
namespace {

// Each case opens databases, then reads them back by number through the vrex_ functions or by name
// through the Lookup methods, and compares rows, handles and statuses. The numbers start at 1 and
// run on across databases, so a caller counts upward until a call returns -1 and then reads
// q_status to learn why. Handles count from 0 instead: table number 5 is the handle {1, 1}, the
// second table of the second database. Separator, record number name and views are set through the
// engine rather than passed to the calls that read the catalog.
class Catalog : public EngineTest {};

// Tables 1-3 SALES, 4-5 STOCK, then the views.
TEST_F(Catalog, TablesAreNumberedAcrossDatabasesThenViews) {
    OpenBoth();
    ASSERT_EQ(mgmt().AddView(make_view("A", "V1", {"C1"})), 0);
    ASSERT_EQ(mgmt().AddView(make_view("", "V2", {"C1"})), 0);
    struct Row {
        int tidx;
        int kind;
        const char* owner;
        const char* name;
        int cardinality;
    };
    // Only CUSTOMERS and PARTS report a cardinality; the other tables and both views are expected
    // to give -1.
    const Row rows[] = {
        {1, VREX_TABLE, "SALES", "CUSTOMERS", 12},
        {2, VREX_TABLE, "SALES", "ORDERS", -1},
        {3, VREX_TABLE, "SALES", "NOTES", -1},
        {4, VREX_TABLE, "STOCK", "PARTS", 3},
        {5, VREX_TABLE, "STOCK", "ABD", -1},
        {6, VREX_VIEW, "A", "V1", -1},
        {7, VREX_VIEW, "", "V2", -1},
    };
    for (const Row& r : rows) {
        TableInfo info;
        ASSERT_EQ(vrex_tables(r.tidx, &info), 0) << r.tidx;
        EXPECT_EQ(q_status, 0);
        EXPECT_EQ(info.kind, r.kind) << r.tidx;
        EXPECT_STREQ(info.owner, r.owner) << r.tidx;
        EXPECT_STREQ(info.name, r.name) << r.tidx;
        EXPECT_EQ(info.cardinality, r.cardinality) << r.tidx;
    }
    struct End {
        int tidx;
        int status;
    };
    // Five tables and two views make 7 entries, so 8 is one past the last and reports the end,
    // while 9 is already out of range, as are 0 and negative numbers.
    for (End e : {End{8, Q_NOTFOUND}, End{9, Q_INVVAL}, End{0, Q_INVVAL}, End{-3, Q_INVVAL}}) {
        TableInfo info;
        EXPECT_EQ(vrex_tables(e.tidx, &info), -1) << e.tidx;
        EXPECT_EQ(q_status, e.status) << e.tidx;
    }
}

// The end moves with the number of entries: with five tables and no view, 6 is the end and 7 is
// invalid. A caller counting upward therefore has to stop at the first Q_NOTFOUND, since the next
// number gives a different status.
TEST_F(Catalog, WithoutViewsTheEndFollowsTheLastTable) {
    OpenBoth();
    TableInfo info;
    EXPECT_EQ(vrex_tables(6, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
    EXPECT_EQ(vrex_tables(7, &info), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
}

// ABD: A, B[3], D, ROWID -> A, B__1, B__2, B__3, D, ROWID, then the end.
TEST_F(Catalog, ColumnsCountOneNumberPerArrayElementAndEndWithTheRecordNumber) {
    OpenBoth();
    const char* names[] = {"A", "B__1", "B__2", "B__3", "D", "ROWID"};
    for (int c = 1; c <= 6; ++c) {
        ColumnInfo info;
        ASSERT_EQ(vrex_columns(5, c, &info), 0) << c;
        EXPECT_STREQ(info.name, names[c - 1]);
        EXPECT_EQ(info.nullable, 1);
        EXPECT_EQ(info.remarks, nullptr);
    }
    // The six numbers in use make 7 the end and 8 invalid, the same rule as for tables. A table
    // number out of range is Q_INVVAL too, though column 1 would be a valid number in an existing
    // table.
    ColumnInfo info;
    EXPECT_EQ(vrex_columns(5, 7, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
    EXPECT_EQ(vrex_columns(5, 8, &info), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
    EXPECT_EQ(vrex_columns(5, 0, &info), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
    EXPECT_EQ(vrex_columns(9, 1, &info), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
}

TEST_F(Catalog, ColumnTypesAndSizes) {
    OpenBoth();
    struct Case {
        int tidx, fidx;
        const char* name;
        int type, length, display;
    };
    // A text column's length is one more than its display size, 21 for 20 and 301 for 300. An
    // integer displays in 11 characters, enough for -2147483648. ROWID is number 6 in CUSTOMERS
    // because the PHONE array before it takes the numbers 3 to 5.
    const Case cases[] = {
        {1, 1, "CUSTNO", VREX_INTEGER, 4, 11}, {1, 2, "NAME", VREX_VARCHAR, 21, 20},
        {2, 3, "AMOUNT", VREX_DOUBLE, 8, 17},  {3, 1, "TEXT", VREX_LONGVARCHAR, 301, 300},
        {4, 2, "DESCR", VREX_DATE, 8, 10},     {1, 6, "ROWID", VREX_INTEGER, 4, 11},
    };
    for (const Case& c : cases) {
        ColumnInfo info;
        ASSERT_EQ(vrex_columns(c.tidx, c.fidx, &info), 0) << c.name;
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.type, c.type) << c.name;
        EXPECT_EQ(info.length, c.length) << c.name;
        EXPECT_EQ(info.display, c.display) << c.name;
    }
}

TEST_F(Catalog, ElementNamesFollowTheSeparatorSetting) {
    OpenBoth();
    ColumnInfo info;
    // The separator applies when a name is asked for, not when the database is opened: the same
    // open table gives PHONE_X1 now and PHONE__2 after the reset. It is put in upper case, and a
    // null pointer brings back the default of two underscores.
    vrex_set_arraysep("_x");
    ASSERT_EQ(vrex_columns(1, 3, &info), 0);
    EXPECT_STREQ(info.name, "PHONE_X1");
    ASSERT_EQ(vrex_columns(1, 5, &info), 0);
    EXPECT_STREQ(info.name, "PHONE_X3");
    vrex_set_arraysep(nullptr);
    ASSERT_EQ(vrex_columns(1, 4, &info), 0);
    EXPECT_STREQ(info.name, "PHONE__2");
}

// The name is set before the databases open and comes back in upper case in two places, as the
// column after the three of ORDERS and as the name of that table's first index.
TEST_F(Catalog, RecordNumberColumnTakesTheSetName) {
    vrex_set_rowid_name("recno");
    OpenBoth();
    ColumnInfo info;
    ASSERT_EQ(vrex_columns(2, 4, &info), 0);
    EXPECT_STREQ(info.name, "RECNO");
    IndexInfo idx;
    ASSERT_EQ(vrex_index(2, 1, &idx), 0);
    EXPECT_STREQ(idx.index_name, "RECNO");
}

TEST_F(Catalog, IndexesEndWithoutAStatusAndViewsHaveNone) {
    OpenBoth();
    ASSERT_EQ(mgmt().AddView(make_view("", "V1", {"C1"})), 0);
    IndexInfo info;
    ASSERT_EQ(vrex_index(1, 1, &info), 0);
    EXPECT_EQ(info.kind, 1);
    EXPECT_STREQ(info.column_name, "ROWID");
    ASSERT_EQ(vrex_index(1, 2, &info), 0);
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.non_unique, 0);
    EXPECT_STREQ(info.index_name, "CUSTNO");
    // Running past a table's last index returns -1 but leaves q_status at 0, unlike tables and
    // columns, whose end is Q_NOTFOUND. A caller has to test the return value, because the status
    // alone looks like success.
    EXPECT_EQ(vrex_index(1, 3, &info), -1);
    EXPECT_EQ(q_status, 0);
    ASSERT_EQ(vrex_index(2, 2, &info), 0);
    EXPECT_EQ(info.non_unique, 1);
    EXPECT_STREQ(info.index_name, "ORD_IDX");
    // Number 6 is the view and 7 is one past it; both give Q_NOTFOUND here, so this status does
    // not tell a view from a missing table.
    EXPECT_EQ(vrex_index(6, 1, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
    EXPECT_EQ(vrex_index(7, 1, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
}

TEST_F(Catalog, PathsOfMastersDetailsAndViews) {
    OpenBoth();
    ASSERT_EQ(mgmt().AddView(make_view("", "V1", {"C1"})), 0);
    ForeignKeyInfo info;
    ASSERT_EQ(vrex_fkeys(1, 1, &info), 0);
    EXPECT_STREQ(info.database, "SALES");
    EXPECT_STREQ(info.master_table, "CUSTOMERS");
    EXPECT_STREQ(info.master_column, "CUSTNO");
    EXPECT_STREQ(info.detail_table, "ORDERS");
    EXPECT_STREQ(info.detail_column, "CUSTNO");
    struct End {
        int tidx, idx, rc, status;
    };
    // A path is listed under its master only, so CUSTOMERS has one and ORDERS, its detail, none.
    // All five rows return -1, but the view leaves q_status at 0, as a table does at the end of
    // its indexes.
    const End ends[] = {
        {1, 2, -1, Q_NOTFOUND}, // past the last path
        {2, 1, -1, Q_NOTFOUND}, // a detail table
        {1, 0, -1, Q_INVVAL},   // below 1
        {6, 1, -1, 0},          // a view
        {7, 1, -1, Q_NOTFOUND}, // past the tables and views
    };
    for (const End& e : ends) {
        EXPECT_EQ(vrex_fkeys(e.tidx, e.idx, &info), e.rc) << e.tidx << "/" << e.idx;
        EXPECT_EQ(q_status, e.status) << e.tidx << "/" << e.idx;
    }
}

TEST_F(Catalog, LookupFieldForms) {
    OpenBoth();
    TableHdl abd;
    ASSERT_EQ(mgmt().LookupTable(nullptr, "ABD", &abd), 0);
    EXPECT_EQ(abd, (TableHdl{1, 1}));
    struct Case {
        const char* name;
        int rc;
        FieldHdl hdl;
    };
    // A field handle holds database, table, item and element, each from 0, with -1 where the field
    // is no array element. B__2 is item 1, element 1. An array counts as one item here, so ROWID
    // is item 3, after A, B and D, although vrex_columns gives it number 6.
    const Case cases[] = {
        {"A", 0, {1, 1, 0, -1}},
        {"B__2", 0, {1, 1, 1, 1}},
        {"B__3", 0, {1, 1, 1, 2}},
        {"B", -1, {}},                       // an array needs its element
        {"A__1", -1, {}},                    // A is no array
        {"B__4", -1, {}},                    // no such element
        {"B__", -1, {}},                     // no number
        {"B_2", -1, {}},                     // another separator
        {"B__99999999999999999999", -1, {}}, // overflowing digits name no element
        {"ROWID", 0, {1, 1, 3, -1}},
        {"NOSUCH", -1, {}},
    };
    for (const Case& c : cases) {
        // The handle starts out filled with sevens so that a failed lookup is seen to reset it to
        // the default value instead of leaving it untouched.
        FieldHdl hdl{7, 7, 7, 7};
        FieldInfo info;
        EXPECT_EQ(mgmt().LookupField(abd, c.name, &hdl, &info), c.rc) << c.name;
        EXPECT_EQ(hdl, c.hdl) << c.name;
    }
    FieldHdl hdl;
    FieldInfo info;
    vrex_set_arraysep("#");
    EXPECT_EQ(mgmt().LookupField(abd, "B#1", &hdl, &info), 0);
    EXPECT_EQ(hdl, (FieldHdl{1, 1, 1, 0}));
    EXPECT_EQ(mgmt().LookupField(TableHdl{}, "A", &hdl, &info), -1);
}

TEST_F(Catalog, LookupTableByDatabaseName) {
    OpenBoth();
    TableHdl hdl;
    EXPECT_EQ(mgmt().LookupTable("STOCK", "PARTS", &hdl), 0);
    EXPECT_EQ(hdl, (TableHdl{1, 0}));
    EXPECT_EQ(mgmt().LookupTable("SALESDB", "ORDERS", &hdl), 0); // its own name still matches
    EXPECT_EQ(hdl, (TableHdl{0, 1}));
    // A database name limits the search to that database: PARTS exists in STOCK, yet is not found
    // under SALES. The handle still held {0, 1} from the lookup before, so the next check shows
    // that failure resets it.
    EXPECT_EQ(mgmt().LookupTable("SALES", "PARTS", &hdl), -1);
    EXPECT_EQ(hdl, TableHdl{});
    EXPECT_EQ(mgmt().LookupTable("NODB", "PARTS", &hdl), -1);
    EXPECT_EQ(mgmt().LookupTable(nullptr, "NOSUCH", &hdl), -1);
}

// After the alias is set, both names find the column, but the info carries the new one whichever
// name was asked for.
TEST_F(Catalog, RenamedColumnKeepsItsFormerName) {
    OpenBoth();
    ASSERT_EQ(Db(1)->SetItemAlias(FieldHdl{1, 0, 1, -1}, "TEXT1"), 0);
    TableHdl parts{1, 0};
    FieldHdl hdl;
    FieldInfo info;
    ASSERT_EQ(mgmt().LookupField(parts, "DESCR", &hdl, &info), 0);
    EXPECT_STREQ(info.name, "TEXT1");
    ASSERT_EQ(mgmt().LookupField(parts, "TEXT1", &hdl, &info), 0);
    EXPECT_EQ(hdl, (FieldHdl{1, 0, 1, -1}));
}

class DbNames : public EngineTest {};

TEST_F(DbNames, FromAliasOrPath) {
    struct Case {
        const char* path;
        const char* alias;
        const char* name;
        bool has_alias;
    };
    // Every schema calls itself OWN, so that name appears in a result only when neither the path
    // nor the caller supplied an alias.
    catalog_["/db/my-db"] = MemSchema{"OWN", {}};
    catalog_["sales"] = MemSchema{"OWN", {}};
    catalog_["SALES"] = MemSchema{"OWN", {}};
    // Without an alias, or with an empty one, the name comes from the last part of the path. It is
    // put in upper case and other characters become underscores, as x.y-1 gives X_Y_1. A name
    // derived this way counts as an alias too, which is why "sales" has one and "SALES" does not.
    const Case cases[] = {
        {"server:8102/sales", nullptr, "SALES", true},
        {"server:8102/sales", "x.y-1", "X_Y_1", true},
        {"server:8102/sales", "MYDB", "MYDB", true},
        {"server:8102/sales", "", "SALES", true},
        {"/db/my-db", nullptr, "MY_DB", true},
        {"sales", nullptr, "SALES", true},
        {"SALES", nullptr, "OWN", false}, // a bare path that needs no change: the database's own name
    };
    for (const Case& c : cases) {
        ASSERT_EQ(vrex_open_db("IMAGE6", c.path, 1, 0, nullptr, nullptr, c.alias), 0) << c.path;
        VDb* db = mgmt().Dbs().At(0);
        EXPECT_STREQ(db->GetName(), c.name) << c.path;
        EXPECT_EQ(db->Alias() != nullptr, c.has_alias) << c.path;
        vrex_close_db();
    }
}

TEST_F(DbNames, ModesReachTheDatabase) {
    for (int mode : {0, 1, 2, 5, -1}) {
        ASSERT_EQ(vrex_open_db("IMAGE6", "STOCK", mode, 3, nullptr, nullptr, nullptr), 0);
        // Modes 0, 1 and 2 are kept, and anything else, here 5 and -1, becomes 2. The lock mode
        // arrives as given.
        EXPECT_EQ(mgmt().Dbs().At(0)->rw_mode, mode == 0 || mode == 1 ? mode : 2) << mode;
        EXPECT_EQ(mgmt().Dbs().At(0)->lock_mode, 3);
        vrex_close_db();
    }
}

TEST_F(DbNames, FailingOpensLeaveNothing) {
    OpenBoth();
    // The type name is matched with its case, so "image6" is unknown and fails with Q_INVVAL
    // before the path matters; a known type with a path that cannot be opened gives Q_DBNOTOPEN.
    EXPECT_EQ(vrex_open_db("image6", "STOCK", 1, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
    EXPECT_STREQ(q_info, "Unknown database type");
    EXPECT_EQ(vrex_open_db("IMAGE6", "nowhere", 1, 0, nullptr, nullptr, "X"), -1);
    EXPECT_EQ(q_status, Q_DBNOTOPEN);
    EXPECT_EQ(mgmt().Dbs().size(), 2);
    TableInfo info;
    // Number 6 is still the end after five tables, so the failed opens added nothing to the
    // numbering either.
    EXPECT_EQ(vrex_tables(6, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);

    // Without a maker even a path that opened before fails, while the two databases already open
    // stay in the list.
    mgmt().SetImage6Maker(nullptr);
    EXPECT_EQ(vrex_open_db("IMAGE6", "STOCK", 1, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(q_status, Q_DBNOTOPEN);
    EXPECT_STREQ(q_info, "IMAGE6 databases are not available");
    EXPECT_EQ(mgmt().Dbs().size(), 2);
}

TEST_F(DbNames, OpenTraceNeverShowsThePassword) {
    std::string trace;
    {
        TraceCapture cap("K2");
        ASSERT_EQ(vrex_open_db("IMAGE6", "STOCK", 1, 0, nullptr, "hush-hush", nullptr), 0);
        trace = cap.text();
    }
    // The expected text is the whole argument list, in which the password has no entry at all
    // between login and alias, not even a masked one. The last check then covers the rest of the
    // trace.
    EXPECT_NE(trace.find("vrex_open_db(db_type='IMAGE6', db_path='STOCK', db_rw_mode=1, db_lock_mode=0, "
                         "db_login='<NULL>', alias='<NULL>')"),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.find("hush-hush"), std::string::npos);
}

} // namespace
} // namespace engine_test
