// Catalog column tables under both namings, type information for every type and for one, and the
// special-columns result, built in memory and read back through Fetch with exact value bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/proto/cql_error.h"
#include "server/session/catalog_columns.h"
#include "server/session/sql_server.h"
#include "server/session/statement.h"
#include "server/statement/session_fixture.h"

namespace {

// One column value as the client would read it: absent for NULL.
struct Value {
    // A Value made with empty braces is NULL with no bytes, and that is what both NUL and the NULL
    // branch of Rows produce, so the two compare equal.
    bool null = true;
    std::string bytes;
    // Compares the NULL mark as well as the bytes, so an empty text, which still holds its one NUL
    // byte, never equals a NULL.
    bool operator==(const Value&) const = default;
};
// The extra byte copies the terminator, because Fetch hands texts over with it: "CHAR" must come
// back as 5 bytes, not 4.
Value Text(const char* s) {
    return {false, std::string(s, std::strlen(s) + 1)};
} // NUL included
// Two bytes in the machine's own order. Since the length takes part in the comparison, Small(4)
// and Int(4) differ, and a column delivered in the wrong width fails its row.
Value Small(int16_t v) {
    return {false, std::string(reinterpret_cast<const char*>(&v), 2)};
}
Value Int(int32_t v) {
    return {false, std::string(reinterpret_cast<const char*>(&v), 4)};
}
const Value NUL{};

// Collects names until the entry whose name is null. The column tables carry no count, so that
// closing entry is what stops the walk.
std::vector<std::string> Names(const CursorColumnDesc* cols) {
    std::vector<std::string> out;
    for (; cols->name; ++cols)
        out.emplace_back(cols->name);
    return out;
}

TEST(CatalogColumnTables, NamingsCountsAndPseudoTables) {
    struct Case {
        CatalogResult result;
        const char* table;
        size_t count;
        // Counted from 0, so index 9 in the SYSCOLUMNS case is column 10.
        int index; // a column whose name differs between the namings (-1: none)
        const char* odbc2;
        const char* odbc3;
    };
    const Case cases[] = {
        {CatalogResult::Tables, "SYSTABLE", 5, 0, "TABLE_QUALIFIER", "TABLE_CAT"},
        {CatalogResult::Columns, "SYSCOLUMNS", 18, 9, "RADIX", "NUM_PREC_RADIX"},
        {CatalogResult::Statistics, "STATISTICS", 13, 9, "COLLATION", "ASC_OR_DESC"},
        {CatalogResult::PrimaryKeys, "PRIMARYKEYS", 6, 1, "TABLE_OWNER", "TABLE_SCHEM"},
        {CatalogResult::ForeignKeys, "FOREIGNKEYS", 14, 4, "FKTABLE_QUALIFIER", "FK_TABLE_CAT"},
        {CatalogResult::SpecialColumns, "SYSINDICES", 8, 7, "SCALE", "PSEUDO_COLUMN"},
        {CatalogResult::TablePrivileges, "SYSPRIVILEGES", 7, 0, "TABLE_QUALIFIER", "TABLE_CAT"},
        {CatalogResult::TypeInfo, "SYSTYPES", 19, 11, "AUTO_INCREMENT", "AUTO_UNIQUE_VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_STREQ(CatalogTableName(c.result), c.table);
        auto two = Names(CatalogColumns(c.result, false));
        auto three = Names(CatalogColumns(c.result, true));
        // Both sizes are asserted before the indexing below, as a shorter table would put c.index
        // past the end of the vector.
        ASSERT_EQ(two.size(), c.count);
        ASSERT_EQ(three.size(), c.count);
        EXPECT_EQ(two[c.index], c.odbc2);
        EXPECT_EQ(three[c.index], c.odbc3);
        for (const CursorColumnDesc* d = CatalogColumns(c.result, true); d->name; ++d) {
            EXPECT_TRUE(d->sqlType == 12 || d->sqlType == 5 || d->sqlType == 4 || d->sqlType == 1);
            // Text widths differ between columns, so a type 12 column passes with the length it
            // has. The others are fixed: 2 for SMALLINT (5), 4 for INTEGER (4) and 1 for type 1.
            EXPECT_EQ(d->length, d->sqlType == 12  ? d->length
                                 : d->sqlType == 5 ? 2
                                 : d->sqlType == 4 ? 4
                                                   : 1);
            EXPECT_EQ(d->owner, nullptr);
            EXPECT_EQ(d->flags, 0);
        }
    }
    // Columns whose text is shorter than the usual 128.
    const CursorColumnDesc* cols = CatalogColumns(CatalogResult::Columns, false);
    // Indexes count from 0, so these are columns 12, 18 and 3. A length of 3 in column 18 is just
    // enough for "YES", without counting the NUL.
    EXPECT_EQ(cols[11].length, 254);
    EXPECT_EQ(cols[17].length, 3);
    EXPECT_EQ(cols[2].nullable, 0);
}

// Tests here overwrite the global conn_flags through Naming and then run catalog calls on one
// Statement. The flags are saved once the session is set up and put back before it is torn down,
// so neither the session's end nor the next test sees the changed ones.
class CatalogTypesTest : public vrex_test::ServerSession {
  protected:
    void SetUp() override {
        ServerSession::SetUp();
        savedFlags_ = conn_flags;
    }
    void TearDown() override {
        conn_flags = savedFlags_;
        ServerSession::TearDown();
    }
    // Assigns the flags as a whole, which clears every other connection option too. The numbering
    // of date and time types and the naming of columns are separate bits, so a test can combine
    // them freely. It has to run before the catalog call whose result depends on it.
    void Naming(bool odbc3DateTime, bool odbc3Schema) {
        conn_flags = (odbc3DateTime ? CONN_ODBC3_DATE_TIME : 0) | (odbc3Schema ? CONN_ODBC3_SCHEMA : 0);
    }
    // Every row of the result, every column, read with Fetch.
    std::vector<std::vector<Value>> Rows(size_t columns) {
        std::vector<uint16_t> all;
        for (uint16_t c = 1; c <= columns; ++c)
            all.push_back(c);
        std::vector<std::vector<Value>> rows;
        FetchDataSet* set = nullptr;
        int rc;
        while ((rc = stmt_.Fetch(set, all)) == 1) {
            std::vector<Value> row;
            for (FetchData* d = set->DataList()->First(); d; d = set->DataList()->Next())
                row.push_back(d->IsNull() ? Value{}
                                          : Value{false, std::string(reinterpret_cast<const char*>(d->Data()),
                                                                     d->Length())});
            rows.push_back(row);
        }
        // The loop ends on whatever is not 1. Only 100 means the rows ran out, so an error halfway
        // fails here instead of passing as a short result.
        EXPECT_EQ(rc, 100);
        EXPECT_EQ(CqlError::Pending().Code(), 0);
        return rows;
    }
    std::vector<std::string> ResultNames() {
        std::vector<std::string> out;
        ResultElementDescriptorList* r = stmt_.Result();
        // Without a result the list comes back empty, so a caller's check of the size fails
        // cleanly instead of following a null pointer.
        for (ResultElementDescriptor* d = r ? r->First() : nullptr; d; d = r->Next())
            out.emplace_back(d->columnName.Data());
        return out;
    }
    // Takes the type number from the second column of each row, so the rows need at least two
    // columns. The bytes sit in a string, hence memcpy rather than a cast.
    static std::vector<int16_t> Types(const std::vector<std::vector<Value>>& rows) {
        std::vector<int16_t> out;
        for (const auto& r : rows) {
            int16_t t = 0;
            EXPECT_EQ(r[1].bytes.size(), 2u);
            std::memcpy(&t, r[1].bytes.data(), 2);
            out.push_back(t);
        }
        return out;
    }

    int savedFlags_ = 0;
    Statement stmt_;
};

// With both flags off, date, time and timestamp are numbered 9, 10 and 11. The list of types is
// compared in order, so a change in the order of the rows fails the test as well.
TEST_F(CatalogTypesTest, EveryTypeForAnOdbc2Client) {
    Naming(false, false);
    ASSERT_EQ(stmt_.GetTypeInfo(0), 1);
    ASSERT_NE(stmt_.Result(), nullptr);
    EXPECT_STREQ(stmt_.Result()->First()->tableName.Data(), "SYSTYPES");
    auto names = ResultNames();
    ASSERT_EQ(names.size(), 19u);
    EXPECT_EQ(names[2], "PRECISION");
    EXPECT_EQ(names[10], "MONEY");
    auto rows = Rows(19);
    // Asserted, not expected, because the checks below index up to rows[11].
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(Types(rows), (std::vector<int16_t>{-7, 1, 9, 8, 6, 4, -1, 5, 10, 11, -6, 12}));

    // CHAR: a quoted literal with creation parameters, no radix.
    EXPECT_EQ(rows[1], (std::vector<Value>{Text("CHAR"), Small(1), Int(8000), Text("'"), Text("'"),
                                           Text("max length"), Small(1), Small(1), Small(3), NUL, Small(0),
                                           NUL, NUL, NUL, NUL, Small(1), NUL, NUL, NUL}));
    // DATE under the ODBC 2 numbering: SQL_DATA_TYPE 9, subcode 91.
    EXPECT_EQ(rows[2], (std::vector<Value>{Text("DATE"), Small(9), Int(10), Text("'"), Text("'"), NUL,
                                           Small(1), Small(0), Small(3), NUL, Small(0), NUL, NUL, NUL, NUL,
                                           Small(9), Small(91), NUL, NUL}));
    // INTEGER: the numeric mask with radix 10.
    EXPECT_EQ(rows[5], (std::vector<Value>{Text("INTEGER"), Small(4), Int(15), NUL, NUL, NUL, Small(1),
                                           Small(0), Small(3), Small(0), Small(0), Small(0), NUL, NUL, NUL,
                                           Small(4), NUL, Int(10), NUL}));
    // VARCHAR: creation parameters but no literal quotes.
    EXPECT_EQ(rows[11], (std::vector<Value>{Text("VARCHAR"), Small(12), Int(8000), NUL, NUL,
                                            Text("max length"), Small(1), Small(1), Small(3), NUL, Small(0),
                                            NUL, NUL, NUL, NUL, Small(12), NUL, NUL, NUL}));
}

// The same type is found only under the number in force: 91 gives the date when the ODBC 3
// numbering is on and nothing when it is off, while 11 is found only in the ODBC 2 run.
TEST_F(CatalogTypesTest, DateAndTimeNumberingsAndSingleTypes) {
    struct Case {
        bool odbc3DateTime;
        int32_t type;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {true, 0, {-7, 1, 91, 8, 6, 4, -1, 5, 92, 93, -6, 12}},
        {true, 91, {91}},
        {true, 9, {}}, // the other numbering adds no row
        {false, 91, {}},
        {false, 11, {11}},
        {true, 12, {12}},
        {true, 2, {}}, // no such type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Naming(c.odbc3DateTime, true);
        // An unknown type is no error: the call still returns 1 and describes all 19 columns, and
        // just the rows are missing.
        ASSERT_EQ(stmt_.GetTypeInfo(c.type), 1);
        auto names = ResultNames();
        ASSERT_EQ(names.size(), 19u);
        EXPECT_EQ(names[2], "COLUMN_SIZE");
        EXPECT_EQ(names[10], "FIXED_PREC_SCALE");
        EXPECT_EQ(Types(Rows(19)), c.expected);
    }
    // TIMESTAMP in the ODBC 3 numbering: subcode 93, SQL_DATA_TYPE 9, no literal quotes.
    Naming(true, true);
    ASSERT_EQ(stmt_.GetTypeInfo(93), 1);
    auto rows = Rows(19);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<Value>{Text("TIMESTAMP"), Small(93), Int(19), NUL, NUL, NUL, Small(1),
                                           Small(0), Small(3), NUL, Small(0), NUL, NUL, NUL, NUL, Small(9),
                                           Small(93), NUL, NUL}));
}

// Types 1 and 2 give a described result whose first Fetch already returns 100. Type 3 is refused
// with 0 and a pending error, and leaves neither a cursor nor a result behind.
TEST_F(CatalogTypesTest, SpecialColumnsDescribedWithoutRowsOrRefused) {
    String empty;
    for (bool odbc3 : {false, true}) {
        Naming(true, odbc3);
        for (int32_t type : {1, 2}) {
            ASSERT_EQ(stmt_.SpecialColumns(type, empty, empty, empty), 1);
            auto names = ResultNames();
            ASSERT_EQ(names.size(), 8u);
            EXPECT_EQ(names[4], odbc3 ? "COLUMN_SIZE" : "PRECISION");
            EXPECT_EQ(names[7], odbc3 ? "PSEUDO_COLUMN" : "SCALE");
            EXPECT_STREQ(stmt_.Result()->First()->tableName.Data(), "SYSINDICES");
            EXPECT_TRUE(Rows(8).empty());
        }
    }
    EXPECT_EQ(stmt_.SpecialColumns(3, empty, empty, empty), 0);
    EXPECT_EQ(CqlError::Pending().Code(), 3028);
    EXPECT_STREQ(CqlError::Pending().State().Data(), "S1000");
    EXPECT_EQ(stmt_.CurrentCursor(), nullptr);
    EXPECT_EQ(stmt_.Result(), nullptr);
    // Rows expects no pending error, so the one just checked is cleared before the next result is
    // read.
    CqlError::Pending().ClearCode();
    // The statement goes on.
    ASSERT_EQ(stmt_.GetTypeInfo(4), 1);
    EXPECT_EQ(Rows(19).size(), 1u);
}

} // namespace
