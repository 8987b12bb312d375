// A text parameter bound with SQL_LEN_DATA_AT_EXEC(n) and sent with SQLPutData, through the driver
// manager on the ODBC 3 and the ODBC 2 library and with an ODBC 2 application on the ODBC 3 library:
// the value stored is the bytes sent, in one piece or in two, whatever n announced. The drivers say
// they need the length of long data (SQL_NEED_LONG_DATA_LEN "Y"), so for a LONGVARCHAR parameter n
// bounds what may be sent: the piece that goes past it fails with 22001, the execution ends and
// nothing is stored. For the other types n is ignored.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <string>
#include <vector>

#include "e2e/driver_values_fixture.h"

namespace driver_put_data {
namespace {

using vrex_e2e::DriverValues;
using vrex_e2e::Level;

enum class Target { Varchar, LongVarchar, Date };

// What becomes of a value: stored, or refused at its first or its second piece.
enum class Fate { Stored, RefusedAtPiece1, RefusedAtPiece2 };

struct Case {
    Target target;
    int announced; // the n of SQL_LEN_DATA_AT_EXEC(n)
    Fate one_piece, two_pieces;
};

// Sent: "need" (pieces "ne", "ed") into the NAME of ITEMS, "2024-03-05" (pieces "2024-", "03-05")
// into the DAY of DAYS.
const Case kCases[] = {
    {Target::Varchar, 0, Fate::Stored, Fate::Stored},
    {Target::Varchar, 1, Fate::Stored, Fate::Stored},
    {Target::Varchar, 2, Fate::Stored, Fate::Stored},
    {Target::Varchar, 4, Fate::Stored, Fate::Stored},
    {Target::Varchar, 10, Fate::Stored, Fate::Stored},
    {Target::LongVarchar, 0, Fate::RefusedAtPiece1, Fate::RefusedAtPiece1},
    {Target::LongVarchar, 1, Fate::RefusedAtPiece1, Fate::RefusedAtPiece1},
    {Target::LongVarchar, 2, Fate::RefusedAtPiece1, Fate::RefusedAtPiece2},
    {Target::LongVarchar, 4, Fate::Stored, Fate::Stored},
    {Target::LongVarchar, 10, Fate::Stored, Fate::Stored},
    {Target::Date, 0, Fate::Stored, Fate::Stored},
    {Target::Date, 1, Fate::Stored, Fate::Stored},
    {Target::Date, 4, Fate::Stored, Fate::Stored},
    {Target::Date, 10, Fate::Stored, Fate::Stored},
};

const char* NameOf(Target target) {
    return target == Target::Varchar ? "VARCHAR" : target == Target::LongVarchar ? "LONGVARCHAR" : "date";
}

class DriverPutData : public DriverValues {};

TEST_P(DriverPutData, TheBytesSentAreStoredOrNothingIs) {
    const Level& level = GetParam();
    const SQLHDBC dbc = Connect();
    char need_len[4] = {};
    SQLSMALLINT got = 0;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_NEED_LONG_DATA_LEN, need_len, sizeof need_len, &got), SQL_SUCCESS);
    EXPECT_STREQ(need_len, "Y");

    SQLINTEGER id = 700;
    for (const Case& c : kCases) {
        for (const int pieces : {1, 2}) {
            ++id;
            const Fate fate = pieces == 1 ? c.one_piece : c.two_pieces;
            SCOPED_TRACE(std::string(NameOf(c.target)) + " SQL_LEN_DATA_AT_EXEC(" +
                         std::to_string(c.announced) + ") in " + std::to_string(pieces) + " piece(s)");
            const bool date = c.target == Target::Date;
            const std::string sent = date ? "2024-03-05" : "need";
            const std::vector<std::string> parts = pieces == 1
                                                       ? std::vector<std::string>{sent}
                                                       : (date ? std::vector<std::string>{"2024-", "03-05"}
                                                               : std::vector<std::string>{"ne", "ed"});
            const SQLSMALLINT sql_type = date                          ? level.date_sql
                                         : c.target == Target::Varchar ? SQL_VARCHAR
                                                                       : SQL_LONGVARCHAR;
            const std::string insert = date ? "INSERT INTO DAYS (ID, DAY) VALUES (?, ?)"
                                            : "INSERT INTO ITEMS (ID, NAME, QTY) VALUES (?, ?, 1)";

            SQLHSTMT stmt = SQL_NULL_HSTMT;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
            char slot[4] = {};
            SQLLEN announced = SQL_LEN_DATA_AT_EXEC(c.announced);
            ASSERT_EQ(
                SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
                SQL_SUCCESS);
            ASSERT_EQ(
                SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, sql_type, 20, 0, slot, 0, &announced),
                SQL_SUCCESS);
            ASSERT_EQ(SQLExecDirect(stmt, vrex_e2e::Sql(insert.c_str()), SQL_NTS), SQL_NEED_DATA)
                << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
            SQLPOINTER token = nullptr;
            ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
            EXPECT_EQ(token, slot);

            const size_t refused_at = fate == Fate::RefusedAtPiece1   ? 1
                                      : fate == Fate::RefusedAtPiece2 ? 2
                                                                      : 0;
            for (size_t k = 1; k <= parts.size(); ++k) {
                const std::string& part = parts[k - 1];
                const SQLRETURN rc =
                    SQLPutData(stmt, vrex_e2e::Sql(part.c_str()), static_cast<SQLLEN>(part.size()));
                if (k == refused_at) {
                    EXPECT_EQ(rc, SQL_ERROR) << "piece " << k;
                    EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_STMT, stmt).sqlstate, "22001");
                    break;
                }
                EXPECT_EQ(rc, SQL_SUCCESS)
                    << "piece " << k << ": " << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
            }
            // A refusal ended the execution: there is nothing left to send.
            const SQLRETURN done = SQLParamData(stmt, &token);
            EXPECT_EQ(done, refused_at ? SQL_ERROR : SQL_SUCCESS)
                << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);

            std::string stored;
            const SQLRETURN found = StoredText(
                dbc,
                (date ? "SELECT DAY FROM DAYS WHERE ID = " : "SELECT NAME FROM ITEMS WHERE ID = ") +
                    std::to_string(id),
                stored, "NULL");
            if (refused_at) {
                EXPECT_EQ(found, SQL_NO_DATA) << "stored as '" << stored << "'";
                continue;
            }
            EXPECT_EQ(found, SQL_SUCCESS);
            EXPECT_EQ(stored, sent);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DriverPutData, ::testing::ValuesIn(vrex_e2e::kRoads), vrex_e2e::LevelName);

} // namespace
} // namespace driver_put_data

#endif
