// Catalog listings chosen by search patterns against the test database (tables ITEMS and NUMS of
// database CUR): the tables with their three special listings and type lists, the columns with
// their types under the ODBC 3 numbering, and the privileges of writing and read-only sessions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/catalog/catalog_fixture.h"
#include "server/proto/cql_error.h"
#include "server/session/statement.h"
#include "server/session/vrex_binding.h"

namespace {

using vrex_test::Row;

class CatalogTablesTest : public vrex_test::CatalogSession {};

TEST_F(CatalogTablesTest, SpecialListings) {
    // The session's qualifier is its data source's name.
    EXPECT_EQ(Tables("%", "", "", ""), (std::vector<Row>{{"Cur", "-", "-", "-", "-"}}));
    EXPECT_EQ(Tables("", "%", "", ""), (std::vector<Row>{{"-", "CUR", "-", "-", "-"}}));
    EXPECT_EQ(Tables("", "", "", "%"), (std::vector<Row>{{"-", "-", "-", "TABLE", "-"}}));
    // Without a qualifier the first listing gives an empty text and others leave column 1 NULL.
    vrex_set_default_qual(nullptr);
    EXPECT_EQ(Tables("%", "", "", ""), (std::vector<Row>{{"", "-", "-", "-", "-"}}));
    EXPECT_EQ(Tables("", "", "NUMS", ""), (std::vector<Row>{{"-", "CUR", "NUMS", "TABLE", "-"}}));
    // Described under the ODBC 3 names and the pseudo table.
    EXPECT_STREQ(stmt_.Result()->First()->columnName.Data(), "TABLE_CAT");
    EXPECT_STREQ(stmt_.Result()->First()->tableName.Data(), "SYSTABLE");
}

TEST_F(CatalogTablesTest, PatternsAndTypeLists) {
    struct Case {
        const char* qualifier;
        const char* owner;
        const char* table;
        const char* type;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", "", "", "", {"ITEMS", "NUMS"}},
        {"%", "%", "%", "", {"ITEMS", "NUMS"}},
        {"", "", "i_ems", "", {"ITEMS"}}, // '_' one character, letters without case
        {"", "", "%S", "", {"ITEMS", "NUMS"}},
        {"", "", "N\\_MS", "", {}}, // an escaped '_' is itself
        {"", "", "ITEM", "", {}},
        {"c%", "", "", "", {"ITEMS", "NUMS"}},
        {"X%", "", "", "", {}},
        {"", "cu_", "NUMS", "", {"NUMS"}},
        {"", "DB", "", "", {}},
        {"", "", "", "'TABLE'", {"ITEMS", "NUMS"}},
        {"", "", "", "table", {"ITEMS", "NUMS"}},
        {"", "", "", "'VIEW'", {}},
        {"", "", "", "TABLE,VIEW", {"ITEMS", "NUMS"}},
        {"", "", "", "'VIEW','TABLE'", {"ITEMS", "NUMS"}},
        {"", "", "", "VIEW, TABLE", {}}, // the blank stays part of the item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.qualifier) + "/" + c.owner + "/" + c.table + "/" + c.type);
        auto rows = Tables(c.qualifier, c.owner, c.table, c.type);
        EXPECT_EQ(Col(rows, 3), c.names);
        for (const Row& r : rows)
            EXPECT_EQ(r, (Row{"Cur", "CUR", r[2], "TABLE", "-"}));
    }
}

TEST_F(CatalogTablesTest, ColumnsWithTypesAndPatterns) {
    auto rows = Columns("ITEMS", "");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(Col(rows, 4), (V{"ID", "NAME", "PRICE", "DAY", "ROWID"}));
    // A text: its width as column size and octet length.
    EXPECT_EQ(rows[1], (Row{"Cur", "CUR", "ITEMS", "NAME", "12", "VARCHAR", "8", "9", "0", "-", "1", "-", "-",
                            "12", "-", "8", "2", "YES"}));
    // A date under the ODBC 3 numbering: type 91, SQL_DATA_TYPE 9, subcode 91; its buffer length
    // the 6 bytes of the date structure, whatever the engine stores it in.
    EXPECT_EQ(rows[3], (Row{"Cur", "CUR", "ITEMS", "DAY", "91", "DATE", "10", "6", "0", "-", "1", "-", "-",
                            "9", "91", "-", "4", "YES"}));
    EXPECT_EQ(rows[2][4], "8"); // DOUBLE
    EXPECT_EQ(rows[2][14], "-");

    struct Case {
        const char* table;
        const char* column;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"%", "n%", {"NAME", "N"}},   {"", "N_ME", {"NAME"}}, {"", "N\\_ME", {}},
        {"NUMS", "", {"N", "ROWID"}}, {"NU", "%", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "/" + c.column);
        EXPECT_EQ(Col(Columns(c.table, c.column), 4), c.names);
    }
    EXPECT_STREQ(stmt_.Result()->First()->tableName.Data(), "SYSCOLUMNS");
    EXPECT_STREQ(stmt_.Result()->First()->columnName.Data(), "TABLE_CAT");
}

TEST_F(CatalogTablesTest, Odbc2ColumnsReadThroughGetData) {
    conn_flags &= ~(CONN_ODBC3_SCHEMA | CONN_ODBC3_DATE_TIME);
    String e, t, c;
    Set(t, "ITEMS");
    Set(c, "DAY");
    ASSERT_EQ(stmt_.Columns(e, e, t, c), 1);
    EXPECT_STREQ(stmt_.Result()->First()->columnName.Data(), "TABLE_QUALIFIER");
    FetchDataSet* set = nullptr;
    ASSERT_EQ(stmt_.Fetch(set, {}), 1);
    FetchData d;
    ASSERT_EQ(stmt_.GetData(d, 4), 1);
    ASSERT_EQ(d.Length(), 4u); // "DAY" and its NUL
    EXPECT_EQ(std::memcmp(d.Data(), "DAY", 4), 0);
    int16_t v = 0;
    for (auto [column, expected] : {std::pair{5, 9}, std::pair{14, 9}, std::pair{15, 91}}) {
        ASSERT_EQ(stmt_.GetData(d, static_cast<uint16_t>(column)), 1);
        ASSERT_EQ(d.Length(), 2u);
        std::memcpy(&v, d.Data(), 2);
        EXPECT_EQ(v, expected) << column;
    }
    ASSERT_EQ(stmt_.GetData(d, 10), 1);
    EXPECT_TRUE(d.IsNull());
    EXPECT_EQ(stmt_.Fetch(set, {}), 100);
}

TEST_F(CatalogTablesTest, PrivilegesOfWritingAndReadOnlySessions) {
    auto rows = Privileges("NUMS");
    EXPECT_EQ(rows, (std::vector<Row>{{"Cur", "CUR", "NUMS", "-", "fred", "SELECT", "-"},
                                      {"Cur", "CUR", "NUMS", "-", "fred", "INSERT", "-"},
                                      {"Cur", "CUR", "NUMS", "-", "fred", "UPDATE", "-"},
                                      {"Cur", "CUR", "NUMS", "-", "fred", "DELETE", "-"}}));
    EXPECT_STREQ(stmt_.Result()->First()->tableName.Data(), "SYSPRIVILEGES");
    EXPECT_EQ(Privileges("%").size(), 8u);
    EXPECT_TRUE(Privileges("NONE").empty());

    Vrex::Disconnect();
    vrex_exit();
    vrex_init();
    ASSERT_EQ(Vrex::Connect("CurRO", "fred", "fredpw", false), 1);
    conn_flags |= CONN_ODBC3_SCHEMA;
    EXPECT_EQ(Col(Privileges(""), 6), (V{"SELECT", "SELECT"}));
    EXPECT_EQ(Col(Privileges("ITEMS"), 1), (V{"CurRO"}));
}

} // namespace
