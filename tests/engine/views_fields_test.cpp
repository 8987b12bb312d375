// Views and FIELD definitions through their statements and the catalog.
#include <gtest/gtest.h>

#include <string>

#include "engine/mgmt/mgmt.h"
#include "engine/stmt/define_stmts.h"
#include "engine/support/engine_fixture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

namespace engine_test {
namespace {

class Views : public EngineTest {
  protected:
    int CreateView(const char* owner, const char* name, std::vector<std::string> cols = {"C1", "C2"},
                   std::vector<std::string> list = {}) {
        // The statement is handled only through its number from here on; run_and_drop executes it
        // and drops it, and its result becomes the helper's.
        int h = (new CreateViewStmt(make_view(owner, name, cols, list)))->handle;
        return run_and_drop(h);
    }
    int DropView(const char* owner, const char* name) {
        return run_and_drop((new DropViewStmt("", owner, name))->handle);
    }
    // Gives "owner.name" for a table number, or "-" when the lookup fails. A failed lookup also
    // sets q_status, which some tests read right afterwards.
    std::string TableName(int tidx) {
        TableInfo info;
        return vrex_tables(tidx, &info) == 0 ? std::string(info.owner) + "." + info.name : "-";
    }
};

// Uniqueness goes by the view name alone: B.V1 is refused because A.V1 exists. The refused
// attempts add nothing, so the view stays at number 6, after the tables of the opened databases,
// and 7 remains free.
TEST_F(Views, DuplicateNamesAcrossOwnersAreRefused) {
    OpenBoth();
    ASSERT_EQ(CreateView("A", "V1"), 0);
    EXPECT_EQ(CreateView("A", "V1"), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
    EXPECT_STREQ(q_info, "Duplicate view name: V1");
    EXPECT_EQ(CreateView("B", "V1"), -1);
    EXPECT_STREQ(q_info, "Duplicate view name: V1");
    EXPECT_EQ(mgmt().ViewCount(), 1);
    EXPECT_EQ(TableName(6), "A.V1");
    EXPECT_EQ(TableName(7), "-");
}

// The views start as numbers 6, 7 and 8. Dropping A.V1 closes the gap, so V2 moves to 6 and V3 to
// 7; a table number held across a drop may then mean another view.
TEST_F(Views, DropByOwnerAndRenumbering) {
    OpenBoth();
    ASSERT_EQ(CreateView("A", "V1"), 0);
    ASSERT_EQ(CreateView("", "V2"), 0);
    ASSERT_EQ(CreateView("C", "V3"), 0);
    EXPECT_EQ(DropView("B", "V1"), -1);
    EXPECT_EQ(q_status, Q_INVREL);
    EXPECT_STREQ(q_info, "Undevined view: V1");
    EXPECT_EQ(DropView("A", "V1"), 0);
    EXPECT_EQ(TableName(6), ".V2");
    EXPECT_EQ(TableName(7), "C.V3");
    EXPECT_EQ(DropView("", "V3"), 0); // no owner: any owner
    EXPECT_EQ(TableName(7), "-");
    // Set by the failed TableName(7) just above, since the successful drop came before it; the
    // order of these lines matters.
    EXPECT_EQ(q_status, Q_NOTFOUND);
    EXPECT_NE(mgmt().FindView("", "", "V2"), nullptr);
    EXPECT_EQ(mgmt().FindView("", "X", "V2"), nullptr);
}

// A column list in the view definition supplies the names, X and Y for C1 and C2; without one the
// query's own column names show through.
TEST_F(Views, ColumnsFromTheListOrTheQuery) {
    OpenBoth();
    ASSERT_EQ(CreateView("", "LISTED", {"C1", "C2"}, {"X", "Y"}), 0);
    ASSERT_EQ(CreateView("", "PLAIN", {"C1", "C2", "C3"}), 0);
    struct Case {
        int tidx, fidx;
        const char* name;
    };
    for (Case c : {Case{6, 1, "X"}, Case{6, 2, "Y"}, Case{7, 1, "C1"}, Case{7, 3, "C3"}}) {
        ColumnInfo info;
        ASSERT_EQ(vrex_columns(c.tidx, c.fidx, &info), 0) << c.name;
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.type, VREX_VARCHAR);
        EXPECT_EQ(info.length, 9);
        EXPECT_EQ(info.display, 8);
    }
    // LISTED has two columns. Number 3, just past the end, is Q_NOTFOUND, while 4 is already
    // Q_INVVAL, so a caller walking the columns can tell the normal end from a bad number.
    ColumnInfo info;
    EXPECT_EQ(vrex_columns(6, 3, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
    EXPECT_EQ(vrex_columns(6, 4, &info), -1);
    EXPECT_EQ(q_status, Q_INVVAL);
    EXPECT_EQ(vrex_columns(7, 4, &info), -1);
    EXPECT_EQ(q_status, Q_NOTFOUND);
}

// The view is shared, so dropping it from the list must not free it under a statement that still
// refers to it. The statement is executed and dropped by separate calls here, because run_and_drop
// would release its reference too early for the counts.
TEST_F(Views, StatementKeepsItsViewAfterTheListDropsIt) {
    OpenBoth();
    ViewRef view = make_view("", "V1", {"C1"});
    int h = (new CreateViewStmt(view))->handle;
    ASSERT_EQ(vrex_execute(h, nullptr), 0);
    EXPECT_EQ(view.use_count(), 3); // test, statement, list
    ASSERT_EQ(DropView("", "V1"), 0);
    EXPECT_EQ(view.use_count(), 2);
    ASSERT_EQ(vrex_drop_stmt(h), 0);
    EXPECT_EQ(view.use_count(), 1);
}

TEST_F(Views, CloseDbDeletesViews) {
    OpenBoth();
    ASSERT_EQ(CreateView("", "V1"), 0);
    vrex_close_db();
    EXPECT_EQ(mgmt().ViewCount(), 0);
}

class Fields : public EngineTest {
  protected:
    // FIELD for PARTS.DESCR (a date of 10): a string of 30 with a heading and an alias.
    FieldDefRef Redefinition(const char* alias) {
        auto def = std::make_shared<FieldDef>();
        // Database 1, table 0, field 1, counted from 0. The catalog calls below reach the same
        // column as table 4, column 2, because columns there count from 1.
        def->hdl = FieldHdl{1, 0, 1, -1};
        def->alias = alias ? alias : "";
        def->type = FldType_String;
        def->name = "DESCR";
        def->display_width = 30;
        // One more than the display width, as the views' columns have with 9 and 8.
        def->storage_length = 31;
        def->heading = "Description";
        def->date_format = 0;
        return def;
    }
};

// The alias replaces the name in the column catalog, but LookupField accepts both names and leads
// to the same handle and the redefined data. GetFieldInfo still reports the original name, DESCR.
TEST_F(Fields, RedefinitionShownByColumnsAndFoundByOldNameAndAlias) {
    OpenBoth();
    ASSERT_EQ(run_and_drop((new FieldStmt(Redefinition("TEXT1")))->handle), 0);
    ColumnInfo col;
    ASSERT_EQ(vrex_columns(4, 2, &col), 0);
    EXPECT_STREQ(col.name, "TEXT1");
    EXPECT_EQ(col.type, VREX_VARCHAR);
    EXPECT_EQ(col.length, 31);
    EXPECT_EQ(col.display, 30);

    for (const char* name : {"DESCR", "TEXT1"}) {
        FieldHdl hdl;
        FieldInfo info;
        ASSERT_EQ(mgmt().LookupField(TableHdl{1, 0}, name, &hdl, &info), 0) << name;
        EXPECT_EQ(hdl, (FieldHdl{1, 0, 1, -1}));
        EXPECT_EQ(info.type, FldType_String);
        EXPECT_EQ(info.display_width, 30);
        EXPECT_STREQ(info.heading, "Description");
        EXPECT_EQ(info.owns_texts, 1);
    }
    FieldInfo info;
    ASSERT_EQ(mgmt().GetFieldInfo(FieldHdl{1, 0, 1, -1}, &info), 0);
    EXPECT_STREQ(info.name, "DESCR");
    EXPECT_EQ(info.storage_length, 31);
    // Another column is untouched.
    ASSERT_EQ(mgmt().GetFieldInfo(FieldHdl{1, 0, 0, -1}, &info), 0);
    EXPECT_EQ(info.display_width, 8);
}

// Both definitions carry the same handle, so the width of 40 from the second one wins over 30.
// With no alias the column keeps its name DESCR.
TEST_F(Fields, ALaterDefinitionReplacesTheEarlierOne) {
    OpenBoth();
    ASSERT_EQ(run_and_drop((new FieldStmt(Redefinition(nullptr)))->handle), 0);
    auto second = Redefinition(nullptr);
    second->display_width = 40;
    second->storage_length = 41;
    ASSERT_EQ(run_and_drop((new FieldStmt(second))->handle), 0);
    ColumnInfo col;
    ASSERT_EQ(vrex_columns(4, 2, &col), 0);
    EXPECT_STREQ(col.name, "DESCR");
    EXPECT_EQ(col.display, 40);
}

// A definition with an expression in place of a field handle fails on execution, and nothing may
// be left registered under the default handle.
TEST_F(Fields, TheExpressionFormIsRefused) {
    OpenBoth();
    auto def = Redefinition(nullptr);
    def->hdl = FieldHdl{};
    ValPtr value;
    ASSERT_EQ(SetupINT_VAL(&value, 1), 0);
    def->expr = std::move(value);
    EXPECT_EQ(run_and_drop((new FieldStmt(def))->handle), -1);
    EXPECT_EQ(q_status, Q_SORRY);
    EXPECT_STREQ(q_info, "Sorry - not implemented yet");
    EXPECT_EQ(mgmt().FindFieldInfo(FieldHdl{}), nullptr);
}

TEST_F(Fields, CloseDbDropsTheDefinitions) {
    OpenBoth();
    ASSERT_EQ(run_and_drop((new FieldStmt(Redefinition(nullptr)))->handle), 0);
    ASSERT_NE(mgmt().FindFieldInfo(FieldHdl{1, 0, 1, -1}), nullptr);
    vrex_close_db();
    EXPECT_EQ(mgmt().FindFieldInfo(FieldHdl{1, 0, 1, -1}), nullptr);
    // Opening again shows the column as a date once more: the redefinition lived only as long as
    // the open databases and never changed the underlying schema.
    OpenBoth();
    ColumnInfo col;
    ASSERT_EQ(vrex_columns(4, 2, &col), 0);
    EXPECT_EQ(col.type, VREX_DATE);
}

} // namespace
} // namespace engine_test
