// Catalog listings chosen by search patterns against the test database (tables ITEMS and NUMS of
// database CUR): the tables with their three special listings and type lists, the columns with
// their types under the ODBC 3 numbering, and the privileges of writing and read-only sessions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/proto/cql_error.h"
#include "server/session/statement.h"
#include "server/session/vrex_binding.h"
#include "server/statement/session_fixture.h"

namespace {

// A row as texts: "-" for NULL, a text without its NUL (which is checked), a number in decimal.
using Row = std::vector<std::string>;

class CatalogTablesTest : public vrex_test::ServerSession {
  protected:
    void SetUp() override {
        ServerSession::SetUp();
        savedFlags_ = conn_flags;
        conn_flags |= CONN_ODBC3_SCHEMA;
    }
    void TearDown() override {
        conn_flags = savedFlags_;
        vrex_set_default_qual(nullptr);
        ServerSession::TearDown();
    }
    static void Set(String& s, const char* text) { ASSERT_TRUE(s.SetString(text)); }
    // Every row, read with Fetch; the columns' types come from the description.
    std::vector<Row> Rows() {
        std::vector<uint16_t> all;
        std::vector<int32_t> types;
        for (ResultElementDescriptor* d = stmt_.Result()->First(); d; d = stmt_.Result()->Next())
            types.push_back(d->sqlType);
        for (uint16_t c = 1; c <= types.size(); ++c)
            all.push_back(c);
        std::vector<Row> rows;
        FetchDataSet* set = nullptr;
        int rc;
        while ((rc = stmt_.Fetch(set, all)) == 1) {
            Row row;
            size_t i = 0;
            for (FetchData* d = set->DataList()->First(); d; d = set->DataList()->Next(), ++i) {
                const char* p = reinterpret_cast<const char*>(d->Data());
                if (d->IsNull()) {
                    row.push_back("-");
                } else if (types[i] == 12 || types[i] == 1) {
                    EXPECT_GT(d->Length(), 0u);
                    EXPECT_EQ(p[d->Length() - 1], '\0'); // the NUL travels with the text
                    row.emplace_back(p, d->Length() - 1);
                } else if (types[i] == 5) {
                    EXPECT_EQ(d->Length(), 2u);
                    int16_t v;
                    std::memcpy(&v, p, 2);
                    row.push_back(std::to_string(v));
                } else {
                    EXPECT_EQ(d->Length(), 4u);
                    int32_t v;
                    std::memcpy(&v, p, 4);
                    row.push_back(std::to_string(v));
                }
            }
            rows.push_back(row);
        }
        EXPECT_EQ(rc, 100);
        EXPECT_EQ(CqlError::Pending().Code(), 0);
        return rows;
    }
    std::vector<Row> Tables(const char* q, const char* o, const char* t, const char* type) {
        String a, b, c, d;
        Set(a, q);
        Set(b, o);
        Set(c, t);
        Set(d, type);
        EXPECT_EQ(stmt_.Tables(a, b, c, d), 1);
        return Rows();
    }
    std::vector<Row> Columns(const char* t, const char* col) {
        String a, b, c, d;
        Set(c, t);
        Set(d, col);
        EXPECT_EQ(stmt_.Columns(a, b, c, d), 1);
        return Rows();
    }
    std::vector<Row> Privileges(const char* t) {
        String a, b, c;
        Set(c, t);
        EXPECT_EQ(stmt_.TablePrivileges(a, b, c), 1);
        return Rows();
    }
    static std::vector<std::string> Col(const std::vector<Row>& rows, size_t c) {
        std::vector<std::string> out;
        for (const Row& r : rows)
            out.push_back(r.at(c - 1));
        return out;
    }
    using V = std::vector<std::string>;

    int savedFlags_ = 0;
    Statement stmt_;
};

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
    // A date under the ODBC 3 numbering: type 91, SQL_DATA_TYPE 9, subcode 91.
    EXPECT_EQ(rows[3], (Row{"Cur", "CUR", "ITEMS", "DAY", "91", "DATE", "10", "8", "0", "-", "1", "-", "-",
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
