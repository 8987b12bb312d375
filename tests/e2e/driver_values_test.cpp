// What an application's work keeps and what it reads back, through the driver manager with the
// ODBC 3 and the ODBC 2 library against the real vrexodbcd: switching autocommit back on commits
// the open transaction, so a later rollback undoes nothing of it; a text read as a time converts
// only when it names one; a number read as an unsigned C type converts only when that type holds
// it (a negative number never wraps round). The refusals carry the SQLSTATEs of the application's
// ODBC version.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// The application's ODBC version and the library it reaches (the ODBC 3 library by its registered
// name, the ODBC 2 library by its path), with the calls and answers of that version.
struct Level {
    const char* name;
    SQLINTEGER odbc_version;
    std::string driver;
    SQLSMALLINT time_type;
    const char* bad_datetime_state;
};

const Level kLevels[] = {
    {"Odbc3", SQL_OV_ODBC3, vrex_test::kTestDriverName, SQL_C_TYPE_TIME, "22007"},
    {"Odbc2", SQL_OV_ODBC2, VREX_DRIVER2_PATH, SQL_C_TIME, "22008"},
};

class DriverValues : public ::testing::TestWithParam<Level> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(dm_.OpenEnvironment(GetParam().odbc_version));
    }
    bool Odbc2() const { return GetParam().odbc_version == SQL_OV_ODBC2; }

    // A new connection logged in to the server's Shop data source.
    SQLHDBC Connect() {
        SQLHDBC dbc = SQL_NULL_HDBC;
        EXPECT_EQ(dm_.AddConnection(&dbc), SQL_SUCCESS);
        EXPECT_TRUE(vrex_test::driver_connect(dbc, server_.connect_string(GetParam().driver)));
        return dbc;
    }
    // The autocommit mode and the rollback as an application of the level sets and asks for them.
    SQLRETURN SetAutocommit(SQLHDBC dbc, SQLULEN mode) {
        if (Odbc2())
            return SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, mode);
        return SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0);
    }
    SQLRETURN Rollback(SQLHDBC dbc) {
        if (Odbc2())
            return SQLTransact(dm_.env, dbc, SQL_ROLLBACK);
        return SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    }
    // Executes sql on a new statement of dbc; the row count in rows when asked for.
    SQLRETURN Run(SQLHDBC dbc, const std::string& sql, SQLLEN* rows = nullptr) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS)
            return SQL_INVALID_HANDLE;
        const SQLRETURN rc = SQLExecDirect(stmt, Sql(sql.c_str()), SQL_NTS);
        if (rc == SQL_ERROR)
            last_ = vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        if (rows != nullptr && rc == SQL_SUCCESS) {
            EXPECT_EQ(SQLRowCount(stmt, rows), SQL_SUCCESS) << sql;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }
    // The rows of ITEMS with the key that dbc removes: 1 when the row was committed, else 0.
    SQLLEN CommittedRows(SQLHDBC dbc, int id) {
        SQLLEN rows = -1;
        const SQLRETURN rc = Run(dbc, "DELETE FROM ITEMS WHERE ID = " + std::to_string(id), &rows);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << rc << " " << last_;
        return rc == SQL_NO_DATA ? 0 : rows;
    }
    // One value of a one-row query read with SQLGetData into value as c_type: the return code, and
    // the statement's SQLSTATE in state when it failed.
    SQLRETURN ReadValue(SQLHDBC dbc, const std::string& select, SQLSMALLINT c_type, void* value, SQLLEN size,
                        std::string& state) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(stmt, Sql(select.c_str()), SQL_NTS), SQL_SUCCESS)
            << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, 1, c_type, value, size, &indicator);
        EXPECT_NE(indicator, SQL_NULL_DATA) << select;
        state = rc == SQL_ERROR ? vrex_test::first_diag(SQL_HANDLE_STMT, stmt).sqlstate : "";
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
    std::string last_;
};

// With autocommit off a change opens a transaction, and BEGIN WORK a level inside it; switching
// autocommit on commits both, so the rollback after the changes made under autocommit undoes
// nothing. Another connection sees every row. A switch to on while on changes nothing.
TEST_P(DriverValues, AutocommitSwitchedBackOnCommitsTheOpenTransaction) {
    const SQLHDBC dbc = Connect();
    const SQLHDBC other = Connect();
    ASSERT_EQ(SetAutocommit(dbc, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    auto insert = [](int id) {
        return "INSERT INTO ITEMS (ID, NAME, QTY) VALUES (" + std::to_string(id) + ", 'auto', 1)";
    };
    ASSERT_EQ(Run(dbc, insert(90)), SQL_SUCCESS) << last_;
    ASSERT_EQ(Run(dbc, "BEGIN WORK"), SQL_SUCCESS) << last_;
    ASSERT_EQ(Run(dbc, insert(91)), SQL_SUCCESS) << last_;
    ASSERT_EQ(SetAutocommit(dbc, SQL_AUTOCOMMIT_ON), SQL_SUCCESS)
        << vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message;
    ASSERT_EQ(Run(dbc, insert(92)), SQL_SUCCESS) << last_;
    SQLLEN rows = -1;
    ASSERT_EQ(Run(dbc, "UPDATE ITEMS SET QTY = 5 WHERE ID = 90", &rows), SQL_SUCCESS) << last_;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(Rollback(dbc), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message;

    rows = -1;
    ASSERT_EQ(Run(other, "UPDATE ITEMS SET QTY = 6 WHERE ID = 90 AND QTY = 5", &rows), SQL_SUCCESS) << last_;
    EXPECT_EQ(rows, 1) << "the update made under autocommit stays";
    for (int id : {90, 91, 92})
        EXPECT_EQ(CommittedRows(other, id), 1) << id;

    ASSERT_EQ(SetAutocommit(dbc, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
    ASSERT_EQ(Run(dbc, insert(93)), SQL_SUCCESS) << last_;
    EXPECT_EQ(CommittedRows(other, 93), 1);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << "no transaction is left open";
}

// A time names hours, minutes and seconds, two digits each with colons between them, and nothing
// after them but a fraction of a second (cut with 01004) or a CHAR column's blanks.
TEST_P(DriverValues, TextsReadAsTimes) {
    struct Case {
        const char* text;
        SQLRETURN rc;
        int fields[3]; // hour, minute, second when converted
    };
    const Case cases[] = {
        {"10:11:12", SQL_SUCCESS, {10, 11, 12}},
        {"23:59:59", SQL_SUCCESS, {23, 59, 59}},
        {"10:11:12.5", SQL_SUCCESS_WITH_INFO, {10, 11, 12}},
        {"", SQL_ERROR, {}},
        {"12", SQL_ERROR, {}},
        {"1", SQL_ERROR, {}},
        {"10:11", SQL_ERROR, {}},
        {"20240305", SQL_ERROR, {}},
        {"10:11:12junk", SQL_ERROR, {}},
        {"24:00:00", SQL_ERROR, {}},
    };
    const SQLHDBC dbc = Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        SQL_TIME_STRUCT time{99, 99, 99};
        std::string state;
        const SQLRETURN rc = ReadValue(dbc, std::string("SELECT '") + c.text + "' FROM ITEMS WHERE ID = 1",
                                       GetParam().time_type, &time, sizeof time, state);
        EXPECT_EQ(rc, c.rc);
        if (rc == SQL_ERROR) {
            EXPECT_EQ(state, GetParam().bad_datetime_state);
            EXPECT_EQ(time.hour, 99) << "nothing is written";
            continue;
        }
        EXPECT_EQ(std::vector<int>({time.hour, time.minute, time.second}),
                  std::vector<int>(c.fields, c.fields + 3));
    }
}

// A number read as an unsigned C type converts when the type holds it; a negative number, or one
// beyond the type's largest, fails with 22003 and writes nothing, whatever the number's own type.
TEST_P(DriverValues, NumbersReadAsUnsignedTypes) {
    struct Case {
        const char* expression; // over the row with ID 1 and QTY 100
        SQLSMALLINT c_type;
        bool converts;
        uint64_t value;
    };
    const Case cases[] = {
        {"ID - 3", SQL_C_ULONG, false, 0},        {"ID - 3", SQL_C_UBIGINT, false, 0},
        {"ID - 3", SQL_C_USHORT, false, 0},       {"ID - 3", SQL_C_UTINYINT, false, 0},
        {"0 - QTY", SQL_C_ULONG, false, 0},       {"ID - 1.5", SQL_C_ULONG, false, 0},
        {"QTY * 1000", SQL_C_USHORT, false, 0},   {"QTY * 3", SQL_C_UTINYINT, false, 0},
        {"ID - 1", SQL_C_ULONG, true, 0},         {"QTY + 2", SQL_C_UBIGINT, true, 102},
        {"QTY * 655", SQL_C_USHORT, true, 65500}, {"QTY + 155", SQL_C_UTINYINT, true, 255},
    };
    const SQLHDBC dbc = Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " as " + std::to_string(c.c_type));
        unsigned char value[8];
        std::memset(value, 0xA5, sizeof value);
        std::string state;
        const SQLRETURN rc =
            ReadValue(dbc, std::string("SELECT ") + c.expression + " FROM ITEMS WHERE ID = 1", c.c_type,
                      value, sizeof value, state);
        if (!c.converts) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(state, "22003");
            EXPECT_EQ(value[0], 0xA5) << "nothing is written";
            continue;
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << state;
        uint64_t got = 0;
        switch (c.c_type) {
        case SQL_C_UTINYINT:
            got = value[0];
            break;
        case SQL_C_USHORT: {
            uint16_t v;
            std::memcpy(&v, value, sizeof v);
            got = v;
            break;
        }
        case SQL_C_ULONG: {
            SQLUINTEGER v;
            std::memcpy(&v, value, sizeof v);
            got = v;
            break;
        }
        default:
            std::memcpy(&got, value, sizeof got);
        }
        EXPECT_EQ(got, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, DriverValues, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<Level>& info) { return info.param.name; });

} // namespace

#endif
