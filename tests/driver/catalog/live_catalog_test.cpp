// Catalog functions through the driver manager against the live stack (session host, SQL engine,
// stand-in database server): each call is answered with a described result whose rows are read
// through bound columns and SQLGetData; the refused calls as an application sees them.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/support/live_stack.h"
#include "driver/support/odbc_fixture.h"

namespace {

constexpr const char* kSchema = "item K I2\n"
                                "item NAME X12\n"
                                "item QTY I1\n"
                                "set VALS detail\n"
                                "  items K NAME QTY\n";

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

class LiveCatalog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(live_.Start("Cat", kSchema));
        ASSERT_TRUE(handles_.Open());
        ASSERT_TRUE(vrex_test::connected(handles_.dbc, live_.Connect(handles_.dbc)));
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, handles_.dbc, &stmt_), SQL_SUCCESS);
    }
    void TearDown() override {
        if (handles_.dbc != SQL_NULL_HDBC)
            SQLDisconnect(handles_.dbc);
    }
    std::string Diag() {
        const auto d = vrex_test::first_diag(SQL_HANDLE_STMT, stmt_);
        return d.sqlstate + " " + std::to_string(d.native) + " " + d.message;
    }
    SQLSMALLINT Columns() {
        SQLSMALLINT n = -1;
        EXPECT_EQ(SQLNumResultCols(stmt_, &n), SQL_SUCCESS) << Diag();
        return n;
    }
    // Column `column` of every row as text (SQLGetData), the result closed afterwards.
    std::vector<std::string> Texts(SQLUSMALLINT column) {
        std::vector<std::string> texts;
        SQLRETURN rc;
        while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS) {
            char text[64] = {};
            SQLLEN ind = 0;
            EXPECT_EQ(SQLGetData(stmt_, column, SQL_C_CHAR, text, sizeof text, &ind), SQL_SUCCESS) << Diag();
            texts.push_back(ind == SQL_NULL_DATA ? "<null>" : text);
        }
        EXPECT_EQ(rc, SQL_NO_DATA) << Diag();
        EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        return texts;
    }

    vrex_test::LiveStack live_{"catdb"};
    vrex_test::DmHandles handles_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

TEST_F(LiveCatalog, EachCallDescribesItsResult) {
    struct Case {
        const char* what;
        std::function<SQLRETURN(SQLHSTMT)> call;
        SQLSMALLINT columns;
    };
    const Case cases[] = {
        {"tables", [](SQLHSTMT s) { return SQLTables(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); },
         5},
        {"columns",
         [](SQLHSTMT s) { return SQLColumns(s, nullptr, 0, nullptr, 0, Sql("VALS"), SQL_NTS, nullptr, 0); },
         18},
        {"statistics",
         [](SQLHSTMT s) {
             return SQLStatistics(s, nullptr, 0, nullptr, 0, Sql("VALS"), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
         },
         13},
        {"primary keys",
         [](SQLHSTMT s) { return SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, Sql("VALS"), SQL_NTS); }, 6},
        {"foreign keys",
         [](SQLHSTMT s) {
             return SQLForeignKeys(s, nullptr, 0, nullptr, 0, Sql("VALS"), SQL_NTS, nullptr, 0, nullptr, 0,
                                   nullptr, 0);
         },
         14},
        {"special columns",
         [](SQLHSTMT s) {
             return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, Sql("VALS"), SQL_NTS,
                                      SQL_SCOPE_CURROW, SQL_NULLABLE);
         },
         8},
        {"table privileges",
         [](SQLHSTMT s) { return SQLTablePrivileges(s, nullptr, 0, nullptr, 0, Sql("VALS"), SQL_NTS); }, 7},
        {"type info", [](SQLHSTMT s) { return SQLGetTypeInfo(s, SQL_ALL_TYPES); }, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.call(stmt_), SQL_SUCCESS) << Diag();
        EXPECT_EQ(Columns(), c.columns);
        Texts(1);
    }
}

TEST_F(LiveCatalog, RowsReadThroughBindingsAndGetData) {
    // A table name with trailing blanks finds the table.
    ASSERT_EQ(SQLTables(stmt_, nullptr, 0, nullptr, 0, Sql("VALS   "), SQL_NTS, nullptr, 0), SQL_SUCCESS)
        << Diag();
    EXPECT_EQ(Texts(3), std::vector<std::string>{"VALS"});
    // Bound before the call, column 4 receives COLUMN_NAME.
    char name[32] = {};
    SQLLEN ind = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 4, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS);
    ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, Sql("VALS"), SQL_NTS, nullptr, 0), SQL_SUCCESS)
        << Diag();
    std::vector<std::string> names;
    while (SQLFetch(stmt_) == SQL_SUCCESS)
        names.push_back(name);
    // The engine lists its row identifier after the set's items.
    EXPECT_EQ(names, (std::vector<std::string>{"K", "NAME", "QTY", "ROWID"}));
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    // One type asked for: its row alone.
    ASSERT_EQ(SQLGetTypeInfo(stmt_, SQL_SMALLINT), SQL_SUCCESS) << Diag();
    EXPECT_EQ(Texts(2), std::vector<std::string>{std::to_string(SQL_SMALLINT)});
}

TEST_F(LiveCatalog, PercentQualifierOfATableTypeListsTheTables) {
    ASSERT_EQ(SQLTables(stmt_, Sql("%"), SQL_NTS, Sql(""), SQL_NTS, Sql(""), SQL_NTS, Sql("TABLE"), SQL_NTS),
              SQL_SUCCESS)
        << Diag();
    EXPECT_EQ(Texts(3), std::vector<std::string>{"VALS"});
}

// The enumerations of ODBC: "%" as the catalog with everything else empty lists the catalogs, "%"
// as the schema the schemas; an empty table type asks for them as no table type does.
TEST_F(LiveCatalog, CatalogAndSchemaEnumerationsWithAnEmptyTableType) {
    struct Type {
        const char* what;
        const char* text;
        SQLSMALLINT length;
    };
    const Type types[] = {
        {"no type", nullptr, 0}, {"empty type", "", SQL_NTS}, {"type of length 0", "TABLE", 0}};
    for (const Type& type : types) {
        SCOPED_TRACE(type.what);
        SQLCHAR* t = type.text ? Sql(type.text) : nullptr;
        // One row: the catalog (the server's one qualifier), no table.
        ASSERT_EQ(SQLTables(stmt_, Sql(SQL_ALL_CATALOGS), SQL_NTS, Sql(""), SQL_NTS, Sql(""), SQL_NTS, t,
                            type.length),
                  SQL_SUCCESS)
            << Diag();
        EXPECT_EQ(Texts(3), std::vector<std::string>{"<null>"});
        // One row per schema (owner), no table.
        ASSERT_EQ(SQLTables(stmt_, Sql(""), SQL_NTS, Sql(SQL_ALL_SCHEMAS), SQL_NTS, Sql(""), SQL_NTS, t,
                            type.length),
                  SQL_SUCCESS)
            << Diag();
        EXPECT_EQ(Texts(3), std::vector<std::string>{"<null>"});
    }
}

TEST_F(LiveCatalog, RefusedCalls) {
    EXPECT_EQ(SQLProcedures(stmt_, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_NE(Diag().find("HYC00 3028"), std::string::npos) << Diag();
    EXPECT_NE(Diag().find("SQLProcedures not available"), std::string::npos) << Diag();
    EXPECT_EQ(SQLProcedureColumns(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_NE(Diag().find("SQLProcedureColumns not available"), std::string::npos) << Diag();
    // The driver's function bitmap leaves column privileges out, so the driver manager refuses them
    // without calling the driver.
    EXPECT_EQ(SQLColumnPrivileges(stmt_, nullptr, 0, nullptr, 0, Sql("VALS"), SQL_NTS, nullptr, 0),
              SQL_ERROR);
    EXPECT_EQ(Diag(), "IM001 0 [unixODBC][Driver Manager]Driver does not support this function");
}

} // namespace
