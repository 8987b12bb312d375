// DELETE, UPDATE, INSERT and CREATE VIEW as the parser builds them: their queries, SET columns,
// target columns and counts, and the prepare-time refusals with their exact texts.
#include <gtest/gtest.h>

#include "engine/mgmt/mgmt.h"
#include "engine/stmt/data_stmts.h"
#include "engine/stmt/define_stmts.h"
#include "engine/stmt/sql_rows_db.h"
#include "engine/util/qstatus.h"

namespace stmt_test {
namespace {

// Each test passes SQL text to Prepare and owns the statement it gets back, which is null when the
// text is refused; q_status and q_info then hold the code and the message. An accepted statement
// is downcast to its concrete class, so that what the parser stored can be read from its members.
// Execution is tried just once, on the DELETE. Refusals and field definitions run from tables, one
// loop each.
TEST_F(SqlTest, DeleteAndUpdateReadOneTableEndingInTheRecordNumber) {
    std::unique_ptr<SQLStmt> d = Prepare("DELETE FROM t WHERE k = ?");
    ASSERT_NE(d, nullptr) << q_info;
    auto* del = dynamic_cast<DeleteStmt*>(d.get());
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->num_params(), 1);
    ASSERT_EQ(del->select->col_cnt, 1);
    // The statement names no columns to read, so the record number is the only one its query has.
    EXPECT_EQ(del->select->columns[0]->title, "ROWID");
    // A database kind without writes refuses the lock; the statement's level is rolled back.
    EXPECT_EQ(del->execute(nullptr), Q_READONLY);
    EXPECT_EQ(q_status, Q_READONLY);
    EXPECT_EQ(mgmt().TxLevel(), 1); // autocommit off: only the outer level stays open

    std::unique_ptr<SQLStmt> u = Prepare("UPDATE t SET v = NULL, name = name WHERE k = 2");
    ASSERT_NE(u, nullptr) << q_info;
    auto* upd = dynamic_cast<UpdateStmt*>(u.get());
    ASSERT_NE(upd, nullptr);
    EXPECT_EQ(upd->set_count, 2);
    // Target names come back in upper case and in the order of the SET list.
    EXPECT_EQ(upd->set_columns, (std::vector<std::string>{"V", "NAME"}));
    ASSERT_EQ(upd->select->col_cnt, 3);
    // The two SET values come first and the record number follows: 2 + 1 = 3 columns, which puts
    // ROWID at index 2.
    EXPECT_EQ(upd->select->columns[2]->title, "ROWID");
    EXPECT_EQ(upd->num_rows(), 0);
}

TEST_F(SqlTest, InsertTakesItsTargetColumnsAndValues) {
    std::unique_ptr<SQLStmt> s = Prepare("INSERT INTO t (k, name) VALUES (?, 'x')");
    ASSERT_NE(s, nullptr) << q_info;
    auto* ins = dynamic_cast<InsertStmt*>(s.get());
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->num_params(), 1);
    ASSERT_EQ(ins->columns.size(), 2u);
    EXPECT_EQ(ins->columns[1].hdl.field_idx, 1);
    EXPECT_EQ(ins->values.size(), 2u);
    // A VALUES list fills values and leaves select null; the INSERT ... SELECT below has its query
    // in select instead.
    EXPECT_EQ(ins->select, nullptr);
    std::unique_ptr<VAL_ENTRY> v;
    // Parameter 1 exists, as num_params() showed, but its value comes with an execution, so asking
    // now returns nonzero.
    EXPECT_NE(ins->GetParamValue(1, &v), 0);
    EXPECT_EQ(q_status, Q_FAILED); // outside an execution

    std::unique_ptr<SQLStmt> q = Prepare("INSERT INTO u SELECT k, v FROM t");
    ASSERT_NE(q, nullptr) << q_info;
    auto* from_query = dynamic_cast<InsertStmt*>(q.get());
    ASSERT_NE(from_query, nullptr);
    ASSERT_NE(from_query->select, nullptr);
    // Just k and v: unlike the queries of DELETE and UPDATE, this one has no ROWID column added.
    EXPECT_EQ(from_query->select->col_cnt, 2);
}

TEST_F(SqlTest, CreateViewKeepsItsQueryAndNames) {
    // Two names for two query columns satisfy the count rule that refuses vv (x) AS SELECT k, v in
    // the next test.
    std::unique_ptr<SQLStmt> s = Prepare("CREATE VIEW vv (a, b) AS SELECT k, name FROM t WHERE v > 1");
    ASSERT_NE(s, nullptr) << q_info;
    EXPECT_NE(dynamic_cast<CreateViewStmt*>(s.get()), nullptr);
}

// Column counts are checked in both directions: (k, v) with one value is 2 against 1, and (k) with
// SELECT k, w is 1 against 2.
TEST_F(SqlTest, WriteStatementRefusalsHaveTheirTexts) {
    struct Case {
        const char* sql;
        int status;
        const char* info;
    } cases[] = {
        {"UPDATE t SET x = 1", Q_INVREL, "Unable to resolve X"},
        {"DELETE FROM nosuch", Q_INVREL, "NOSUCH: Unable to resolve table"},
        {"DELETE FROM t WHERE CURRENT OF c", Q_SORRY, "Positioned DELETE not supported"},
        {"UPDATE t SET k = 1 WHERE CURRENT OF c", Q_SORRY, "Positioned UPDATE not supported"},
        {"INSERT INTO nosuch VALUES (1)", Q_INVREL, "NOSUCH: Unable to resolve table"},
        {"INSERT INTO t (k, zz) VALUES (1, 2)", Q_INVREL, "ZZ: Unable to resolve column"},
        {"INSERT INTO t (k, v) VALUES (1)", Q_INVREL, "Number of columns do not match"},
        {"INSERT INTO t (k) SELECT k, w FROM u", Q_INVREL, "Number of columns do not match"},
        {"CREATE VIEW vv (x) AS SELECT k, v FROM t", Q_INVREL, "Number of columns do not match"},
        {"CREATE VIEW vv AS SELECT 1", Q_INVREL, "VIEW with no FROM clause not supported"},
        {"CREATE VIEW vv AS SELECT k FROM t GROUP BY k", Q_INVREL, "GROUP BY clause in view not supported"},
        {"CREATE VIEW vv AS SELECT DISTINCT k FROM t", Q_INVREL, "SELECT DISTINCT in view not supported"},
        {"CREATE VIEW vv AS SELECT MAX(k) FROM t", Q_INVREL, "Aggregate function in view not supported"},
        {"CREATE VIEW vv AS SELECT k FROM t WHERE EXISTS (SELECT w FROM u WHERE u.k = t.k)", Q_INVREL,
         "Correlated subquery in view not supported"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLStmt> s = Prepare(c.sql);
        EXPECT_EQ(s, nullptr) << c.sql;
        EXPECT_EQ(q_status, c.status) << c.sql << ": " << q_info;
        EXPECT_STREQ(q_info, c.info) << c.sql;
    }
}

// The definition a FIELD statement hands to its statement object, or null.
const FieldDef* field_of(SQLStmt* s) {
    // The returned pointer refers to the definition inside the statement, so it is valid only
    // while the caller keeps that statement alive.
    auto* f = dynamic_cast<FieldStmt*>(s);
    return f != nullptr ? &f->def() : nullptr;
}

TEST_F(SqlTest, FieldDefinitionsTakeFormatsBasesAndTypes) {
    struct Case {
        const char* sql;
        FieldType type;
        int storage;
        // Compared with date_format, which times use as well: 1 is 'GREG' for a date but the
        // default for a time, so read it together with the type. Types without a format have 0.
        int kind;
        // 1950 given with 'YMD' is stored as 50. Without a year, 'GREG' gets 1972 and 'Y2MD' gets
        // 70, while a DATE with no format at all has kind 2 like 'YMD' but base 0.
        int base;
    } cases[] = {
        {"FIELD t.v CONVERT TO DATE ('GREG')", FldType_Date, 8, 1, 1972},
        {"FIELD t.v CONVERT TO DATE ('YMD', 1950)", FldType_Date, 8, 2, 50},
        {"FIELD t.v CONVERT TO DATE ('Y2MD')", FldType_Date, 8, 3, 70},
        {"FIELD t.v CONVERT TO DATE", FldType_Date, 8, 2, 0},
        {"FIELD t.v CONVERT TO TIME", FldType_Time, 8, 1, 0},
        {"FIELD t.v CONVERT TO TIME ('HMS60')", FldType_Time, 8, 4, 0},
        {"FIELD t.k CONVERT TO DOUBLE", FldType_Double, 8, 0, 0},
        {"FIELD t.name CONVERT TO CHAR (4)", FldType_String, 11, 0, 0}, // CHAR takes the stored length
        {"FIELD t.k AS knum DESCRIBE AS 'Key'", FldType_Int, 4, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLStmt> s = Prepare(c.sql);
        ASSERT_NE(s, nullptr) << c.sql << ": " << q_info;
        const FieldDef* d = field_of(s.get());
        ASSERT_NE(d, nullptr) << c.sql;
        EXPECT_EQ(d->type, c.type) << c.sql;
        EXPECT_EQ(d->storage_length, c.storage) << c.sql;
        EXPECT_EQ(d->date_format, c.kind) << c.sql;
        EXPECT_EQ(d->date_base_year, c.base) << c.sql;
    }
    std::unique_ptr<SQLStmt> s = Prepare("FIELD t.k AS knum DESCRIBE AS 'Key'");
    ASSERT_NE(s, nullptr);
    // The alias is folded to upper case, while the quoted heading keeps its case.
    EXPECT_EQ(field_of(s.get())->alias, "KNUM");
    EXPECT_EQ(field_of(s.get())->heading, "Key");
}

// A base year fails either because the format refuses it, as 1950 with 'YYMD' or 'UNIX', or
// because it lies outside 1900 to 2000, as 1850 with 'GREG'. Format names are case-sensitive:
// 'greg' is refused where 'GREG' is accepted.
TEST_F(SqlTest, FieldRefusalsHaveTheirTexts) {
    struct Case {
        const char* sql;
        int status;
        const char* info;
    } cases[] = {
        {"FIELD t.v CONVERT TO DATE ('YYMD', 1950)", Q_INVVAL, "Invalid base year for date format YYMD"},
        {"FIELD t.v CONVERT TO DATE ('UNIX', 1950)", Q_INVVAL, "Invalid base year for date format UNIX"},
        {"FIELD t.v CONVERT TO DATE ('GREG', 1850)", Q_INVVAL,
         "Invalid base year value (1900 .. 2000 expected)"},
        {"FIELD t.v CONVERT TO DATE ('greg')", Q_INVVAL, "Unrecognized date format: greg"},
        {"FIELD t.v CONVERT TO TIME ('HH')", Q_INVVAL, "Unrecognized time format: HH"},
        {"FIELD d CONVERT TO DATE", Q_FLDEXPR, "A field definition is required"},
        {"FIELD nosuch.d CONVERT TO DATE", Q_INVREL, "Table NOSUCH does not exist"},
        {"FIELD t.zz CONVERT TO DATE", Q_INVFLD, "Column ZZ does not exist in given table"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLStmt> s = Prepare(c.sql);
        EXPECT_EQ(s, nullptr) << c.sql;
        EXPECT_EQ(q_status, c.status) << c.sql << ": " << q_info;
        EXPECT_STREQ(q_info, c.info) << c.sql;
    }
}

} // namespace
} // namespace stmt_test
