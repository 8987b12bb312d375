// Date, time and timestamp type codes under the session's ODBC 3 date option, on and off: the data
// source's Options (O3DT sets it, O2DT and O2 clear it) and the client's version (one older than
// the option ignores it) decide whether result descriptions, fetched values, catalog columns and
// type information number them 91, 92, 93 or 9, 10, 11. The value bytes are the same either way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/proto/cql_error.h"
#include "server/statement/typed_values_fixture.h"

namespace {

using vrex_test::ByteOrder;
using vrex_test::Bytes;

class DateNumberingTest : public vrex_test::TypedValues {
  protected:
    std::string MoreDataSources(const std::string& database) const override {
        std::string common = "Database = " + database + "\nLogin = dbuser\nPassword = dbpass\n";
        return "[CurO2DT]\n" + common + "Options = O2DT\n[CurO2]\n" + common + "Options = O2\n";
    }
    void SetUp() override {
        TypedValues::SetUp();
        savedFlags_ = conn_flags;
        DefineFields(stmt_);
        // The row outlives the session, as a server's session commits each change (the engine alone
        // would hold it in a transaction that the disconnect rolls back).
        ASSERT_EQ(vrex_tx_autocommit(1), 0);
        ASSERT_EQ(stmt_.ExecDirect("INSERT INTO VALS (K, DAY, T, TS) VALUES (1, {d '2024-02-29'}, "
                                   "{t '13:14:15'}, {ts '1999-12-31 23:59:58'})",
                                   nullptr),
                  1)
            << CqlError::Pending().Message().Data();
    }
    void TearDown() override {
        conn_flags = savedFlags_;
        vrex_set_client_version("A.04.00");
        TypedValues::TearDown();
    }
    // A new session as its own process would start it: the engine's connection flags start clear.
    void Reconnect(const char* dsn, const char* clientVersion) {
        ASSERT_EQ(Vrex::Disconnect(), 1);
        vrex_exit();
        vrex_init();
        conn_flags = 0;
        vrex_set_client_version(clientVersion);
        ASSERT_EQ(Vrex::Connect(dsn, "fred", "fredpw", false), 1) << CqlError::Pending().Message().Data();
        DefineFields(stmt_);
    }
    // Column c of the current row as a SMALLINT, -1 for NULL.
    int16_t Small(uint16_t c) {
        FetchData d;
        EXPECT_EQ(stmt_.GetData(d, c), 1);
        if (d.IsNull() || d.Length() != 2)
            return -1;
        int16_t v;
        std::memcpy(&v, d.Data(), 2);
        return v;
    }
    std::string Text(uint16_t c) {
        FetchData d;
        EXPECT_EQ(stmt_.GetData(d, c), 1);
        return d.IsNull() || d.Length() == 0
                   ? "-"
                   : std::string(reinterpret_cast<const char*>(d.Data()), d.Length() - 1);
    }

    int savedFlags_ = 0;
    Statement stmt_;
};

TEST_F(DateNumberingTest, TheSessionsDateOptionNumbersEveryDateAndTimeType) {
    struct Case {
        const char* dsn;
        const char* clientVersion;
        bool odbc3;
    };
    const Case cases[] = {
        {"Cur", "A.04.00", true},
        {"CurO2DT", "A.04.00", false},
        {"CurO2", "A.04.00", false},
        {"Cur", "A.03.00", false}, // the client predates the option
    };
    const Bytes values[] = {vrex_test::TypedValues::Date(ByteOrder::Little, 2024, 2, 29),
                            vrex_test::TypedValues::Time(ByteOrder::Little, 13, 14, 15),
                            vrex_test::TypedValues::Stamp(ByteOrder::Little, 1999, 12, 31, 23, 59, 58, 0)};
    const char* names[] = {"DATE", "TIME", "TIMESTAMP"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dsn) + " " + c.clientVersion);
        Reconnect(c.dsn, c.clientVersion);
        const int32_t first = c.odbc3 ? 91 : 9;

        int32_t count = 0;
        ASSERT_EQ(stmt_.Prepare("SELECT DAY, T, TS FROM VALS", count), 1);
        ResultElementDescriptorList* result = stmt_.Result();
        ASSERT_EQ(result->ListSize(), 3u);
        int32_t type = first;
        for (ResultElementDescriptor* d = result->First(); d; d = result->Next(), ++type)
            EXPECT_EQ(d->sqlType, type) << d->columnName.Data();
        ASSERT_EQ(stmt_.Execute(nullptr), 1);
        FetchDataSet* set = nullptr;
        ASSERT_EQ(stmt_.Fetch(set, {1, 2, 3}), 1);
        int i = 0;
        for (FetchData* d = set->DataList()->First(); d; d = set->DataList()->Next(), ++i) {
            EXPECT_EQ(d->SqlType(), first + i);
            EXPECT_EQ(Bytes(d->Data(), d->Data() + d->Length()), values[i]);
        }

        String any, table, column;
        ASSERT_TRUE(table.SetString("VALS"));
        i = 0;
        for (const char* name : {"DAY", "T", "TS"}) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(column.SetString(name));
            ASSERT_EQ(stmt_.Columns(any, any, table, column), 1);
            ASSERT_EQ(stmt_.Fetch(set, {}), 1);
            EXPECT_EQ(Small(5), first + i);
            EXPECT_EQ(Text(6), names[i]);
            EXPECT_EQ(Small(14), 9);
            EXPECT_EQ(Small(15), 91 + i); // the subcode keeps the ODBC 3 numbers
            EXPECT_EQ(stmt_.Fetch(set, {}), 100);
            ++i;
        }

        // Type information has each type under the session's numbering only.
        for (int32_t sqlType : {9, 10, 11, 91, 92, 93}) {
            ASSERT_EQ(stmt_.GetTypeInfo(sqlType), 1);
            int32_t rows = -1;
            ASSERT_EQ(stmt_.RowCount(rows), 1);
            EXPECT_EQ(rows, (sqlType > 90) == c.odbc3 ? 1 : 0) << sqlType;
        }
        EXPECT_EQ(CqlError::Pending().Code(), 0);
    }
}

} // namespace
