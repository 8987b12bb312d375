// What an application's work keeps and what it reads back, through the driver manager with the
// ODBC 3 and the ODBC 2 library against the real vrexodbcd: switching autocommit back on commits
// the open transaction, and a commit or a rollback ends all of it, every level BEGIN WORK opened,
// so a later rollback undoes nothing committed; a text read as a time, or sent as a date, time or
// timestamp, converts only when it names one; a number read as an unsigned C type converts when
// the type holds its whole part (a negative number never wraps round, a fraction is cut first).
// The refusals carry the SQLSTATEs of the application's ODBC version.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/driver_values_fixture.h"

namespace {

using vrex_e2e::DriverValues;
using vrex_e2e::Level;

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

// BEGIN WORK opens a level inside the connection's transaction, not a transaction of its own: a
// commit ends every level, so a rollback afterwards undoes nothing it committed, and a rollback
// ends every level alike. Another connection reads what each left; nothing stays open for the
// disconnect to refuse. In both autocommit modes.
TEST_P(DriverValues, EndTranEndsEveryLevel) {
    const SQLHDBC dbc = Connect();
    const SQLHDBC other = Connect();
    auto insert = [](int id) {
        return "INSERT INTO ITEMS (ID, NAME, QTY) VALUES (" + std::to_string(id) + ", 'levels', 1)";
    };
    int id = 900;
    for (SQLULEN mode : {SQL_AUTOCOMMIT_ON, SQL_AUTOCOMMIT_OFF}) {
        const bool autocommit = mode == SQL_AUTOCOMMIT_ON;
        SCOPED_TRACE(autocommit ? "autocommit on" : "autocommit off");
        ASSERT_EQ(SetAutocommit(dbc, mode), SQL_SUCCESS);
        const int committed = id++, after = id++, rolled_back = id++;
        ASSERT_EQ(Run(dbc, "BEGIN WORK"), SQL_SUCCESS) << last_;
        ASSERT_EQ(Run(dbc, "BEGIN WORK"), SQL_SUCCESS) << last_;
        ASSERT_EQ(Run(dbc, insert(committed)), SQL_SUCCESS) << last_;
        ASSERT_EQ(EndTran(dbc, SQL_COMMIT), SQL_SUCCESS)
            << vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message;
        ASSERT_EQ(Run(dbc, insert(after)), SQL_SUCCESS) << last_;
        ASSERT_EQ(Rollback(dbc), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message;
        ASSERT_EQ(Run(dbc, "BEGIN WORK"), SQL_SUCCESS) << last_;
        ASSERT_EQ(Run(dbc, "BEGIN WORK"), SQL_SUCCESS) << last_;
        ASSERT_EQ(Run(dbc, insert(rolled_back)), SQL_SUCCESS) << last_;
        ASSERT_EQ(Rollback(dbc), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message;

        EXPECT_EQ(CommittedRows(other, committed), 1) << "the commit stays";
        EXPECT_EQ(CommittedRows(other, after), autocommit ? 1 : 0) << "autocommit decides";
        EXPECT_EQ(CommittedRows(other, rolled_back), 0) << "the rollback undoes both levels";
    }
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS)
        << "no transaction is left open: " << vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message;
}

// A text bound as a date, a time or a timestamp goes out as the value it names, exactly (the server
// finds it equal to the literal of that type); a text that names none fails the execution with the
// level's state, and nothing goes out: no row is stored. The values land in a text column, which
// keeps a time as hhmm and a date or a timestamp as yyyymmdd.
TEST_P(DriverValues, TextsSentAsDatesAndTimes) {
    const Level& level = GetParam();
    struct Case {
        const char* text;
        SQLSMALLINT sql_type;
        const char* stored;         // null: refused
        const char* type = nullptr; // the literal's type the value equals
    };
    const Case cases[] = {
        {"10:11:12", level.time_sql, "1011", "TIME"},
        {"2024-03-05", level.date_sql, "20240305", "DATE"},
        {"2024-03-05 10:11:12", level.timestamp_sql, "20240305", "TIMESTAMP"},
        {" 10:11:12", level.time_sql, "1011", "TIME"}, // the blanks around a text are not part of it
        {"1:2:3", level.time_sql, nullptr},
        {"10:11:1x", level.time_sql, nullptr},
        {"ab:cd:ef", level.time_sql, nullptr},
        {"", level.time_sql, nullptr},
        {"24:00:00", level.time_sql, nullptr},
        {"2024-3-5 10:11:12", level.timestamp_sql, nullptr},
        {"2024-03-0510:11:12", level.timestamp_sql, nullptr},
        {"2024-02-30", level.date_sql, nullptr},
        {"", level.date_sql, nullptr},
    };
    const SQLHDBC dbc = Connect();
    SQLINTEGER id = 700;
    char text[64];
    SQLLEN text_length = SQL_NTS;
    const SQLHSTMT stmt = PrepareNamedRow(dbc, &id);
    ASSERT_NE(stmt, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' as SQL type " + std::to_string(c.sql_type));
        ++id;
        std::snprintf(text, sizeof text, "%s", c.text);
        ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, c.sql_type, 30, 0, text, sizeof text,
                                   &text_length),
                  SQL_SUCCESS);
        const SQLRETURN rc = SQLExecute(stmt);
        std::string name;
        const SQLRETURN stored = StoredName(dbc, id, name);
        if (c.stored == nullptr) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_STMT, stmt).sqlstate, level.bad_datetime_state);
            EXPECT_EQ(stored, SQL_NO_DATA) << "stored as '" << name << "'";
            continue;
        }
        EXPECT_EQ(rc, SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        ASSERT_EQ(stored, SQL_SUCCESS);
        EXPECT_EQ(name, c.stored);
        EXPECT_EQ(EqualsLiteral(dbc, c.sql_type, c.text, c.type), 1);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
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

// A number read as an integer C type converts when the type holds its whole part: a fraction is
// cut first, unsigned type or not (-0.5 gives 0 with the warning a signed type gives, 01004); a
// negative whole part, or one beyond the type's largest, fails with 22003 and writes nothing,
// whatever the number's own type.
TEST_P(DriverValues, NumbersReadAsIntegerTypes) {
    struct Case {
        const char* expression; // over the row with ID 1 and QTY 100
        SQLSMALLINT c_type;
        SQLRETURN rc;
        uint64_t value;
    };
    constexpr SQLRETURN kCut = SQL_SUCCESS_WITH_INFO;
    const Case cases[] = {
        {"ID - 3", SQL_C_ULONG, SQL_ERROR, 0},
        {"ID - 3", SQL_C_UBIGINT, SQL_ERROR, 0},
        {"ID - 3", SQL_C_USHORT, SQL_ERROR, 0},
        {"ID - 3", SQL_C_UTINYINT, SQL_ERROR, 0},
        {"0 - QTY", SQL_C_ULONG, SQL_ERROR, 0},
        {"ID - 2.5", SQL_C_ULONG, SQL_ERROR, 0},
        {"ID - 2.5", SQL_C_UTINYINT, SQL_ERROR, 0},
        {"QTY + 156.5", SQL_C_UTINYINT, SQL_ERROR, 0},
        {"QTY * 1000", SQL_C_USHORT, SQL_ERROR, 0},
        {"QTY * 3", SQL_C_UTINYINT, SQL_ERROR, 0},
        {"ID - 1", SQL_C_ULONG, SQL_SUCCESS, 0},
        {"QTY + 2", SQL_C_UBIGINT, SQL_SUCCESS, 102},
        {"QTY * 655", SQL_C_USHORT, SQL_SUCCESS, 65500},
        {"QTY + 155", SQL_C_UTINYINT, SQL_SUCCESS, 255},
        {"ID - 1.5", SQL_C_SLONG, kCut, 0},
        {"ID - 1.5", SQL_C_STINYINT, kCut, 0},
        {"ID - 1.5", SQL_C_ULONG, kCut, 0},
        {"ID - 1.5", SQL_C_UTINYINT, kCut, 0},
        {"ID - 1.5", SQL_C_USHORT, kCut, 0},
        {"ID - 1.5", SQL_C_UBIGINT, kCut, 0},
        {"QTY + 155.5", SQL_C_UTINYINT, kCut, 255},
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
        ASSERT_EQ(rc, c.rc) << state;
        if (rc == SQL_ERROR) {
            EXPECT_EQ(state, "22003");
            EXPECT_EQ(value[0], 0xA5) << "nothing is written";
            continue;
        }
        EXPECT_EQ(state, rc == kCut ? "01004" : "");
        uint64_t got = 0;
        switch (c.c_type) {
        case SQL_C_UTINYINT:
        case SQL_C_STINYINT:
            got = value[0];
            break;
        case SQL_C_USHORT: {
            uint16_t v;
            std::memcpy(&v, value, sizeof v);
            got = v;
            break;
        }
        case SQL_C_ULONG:
        case SQL_C_SLONG: {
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

INSTANTIATE_TEST_SUITE_P(Levels, DriverValues, ::testing::ValuesIn(vrex_e2e::kLevels), vrex_e2e::LevelName);

} // namespace

#endif
