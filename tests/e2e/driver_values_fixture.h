// The fixture of the tests of values through the driver manager: the ODBC 3 and the ODBC 2
// library reached by an application of that version against the real vrexodbcd, with the Shop
// data source's ITEMS table to store values in and read them back.
#pragma once

#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstdio>
#include <string>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace vrex_e2e {

inline SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// The application's ODBC version and the library it reaches (the ODBC 3 library by its registered
// name, the ODBC 2 library by its path), with the calls and answers of that version.
struct Level {
    const char* name;
    SQLINTEGER odbc_version;
    std::string driver;
    // The C types of a time, a date and a timestamp structure at the level.
    SQLSMALLINT time_type;
    const char* bad_datetime_state;
    // The SQL types of a date, a time and a timestamp parameter at the level.
    SQLSMALLINT date_sql, time_sql, timestamp_sql;
    SQLSMALLINT date_type, timestamp_type;
};

inline const Level kLevels[] = {
    {"Odbc3", SQL_OV_ODBC3, vrex_test::kTestDriverName, SQL_C_TYPE_TIME, "22007", SQL_TYPE_DATE,
     SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_C_TYPE_DATE, SQL_C_TYPE_TIMESTAMP},
    {"Odbc2", SQL_OV_ODBC2, VREX_DRIVER2_PATH, SQL_C_TIME, "22008", SQL_DATE, SQL_TIME, SQL_TIMESTAMP,
     SQL_C_DATE, SQL_C_TIMESTAMP},
};

// The two libraries, and an ODBC 2 application on the ODBC 3 library: the driver manager gives it
// the ODBC 2 states.
inline const Level kRoads[] = {
    kLevels[0],
    kLevels[1],
    {"Odbc2AppOnOdbc3", SQL_OV_ODBC2, vrex_test::kTestDriverName, SQL_C_TIME, "22008", SQL_DATE, SQL_TIME,
     SQL_TIMESTAMP, SQL_C_DATE, SQL_C_TIMESTAMP},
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
    SQLRETURN EndTran(SQLHDBC dbc, SQLSMALLINT type) {
        if (Odbc2())
            return SQLTransact(dm_.env, dbc, static_cast<SQLUSMALLINT>(type));
        return SQLEndTran(SQL_HANDLE_DBC, dbc, type);
    }
    SQLRETURN Rollback(SQLHDBC dbc) { return EndTran(dbc, SQL_ROLLBACK); }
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
        state = rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO
                    ? vrex_test::first_diag(SQL_HANDLE_STMT, stmt).sqlstate
                    : "";
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }

    // The first column of select's first row as dbc reads it, as text (null_text for NULL);
    // SQL_NO_DATA when there is no row.
    SQLRETURN StoredText(SQLHDBC dbc, const std::string& select, std::string& value,
                         const char* null_text = "") {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        EXPECT_EQ(SQLExecDirect(stmt, Sql(select.c_str()), SQL_NTS), SQL_SUCCESS)
            << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_SUCCESS) {
            char text[64] = {};
            SQLLEN indicator = 0;
            rc = SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &indicator);
            value = indicator == SQL_NULL_DATA ? null_text : text;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }

    // The NAME of the ITEMS row with this key as dbc reads it; SQL_NO_DATA when there is none.
    SQLRETURN StoredName(SQLHDBC dbc, int id, std::string& name) {
        return StoredText(dbc, "SELECT NAME FROM ITEMS WHERE ID = " + std::to_string(id), name);
    }

    // A statement of dbc that inserts an ITEMS row with the key *id (bound as parameter 1) and the
    // NAME parameter 2 gives; null when it cannot be prepared.
    SQLHSTMT PrepareNamedRow(SQLHDBC dbc, SQLINTEGER* id) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        if (SQLPrepare(stmt, Sql("INSERT INTO ITEMS (ID, NAME, QTY) VALUES (?, ?, 1)"), SQL_NTS) !=
                SQL_SUCCESS ||
            SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, id, 0, nullptr) !=
                SQL_SUCCESS) {
            ADD_FAILURE() << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return SQL_NULL_HSTMT;
        }
        return stmt;
    }

    // How many rows of one find the text, bound as a parameter of sql_type, equal to the literal of
    // that text cast to type: 1 when the value that went out is exactly the text's.
    SQLINTEGER EqualsLiteral(SQLHDBC dbc, SQLSMALLINT sql_type, const std::string& text, const char* type) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        const std::string select =
            "SELECT COUNT(*) FROM ITEMS WHERE ID = 1 AND ? = CAST('" + text + "' AS " + type + ")";
        char value[64];
        std::snprintf(value, sizeof value, "%s", text.c_str());
        SQLLEN length = SQL_NTS;
        EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, sql_type, 30, 0, value, sizeof value,
                                   &length),
                  SQL_SUCCESS);
        SQLINTEGER count = -1;
        EXPECT_EQ(SQLExecDirect(stmt, Sql(select.c_str()), SQL_NTS), SQL_SUCCESS)
            << select << ": " << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr), SQL_SUCCESS);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return count;
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
    std::string last_;
};

inline std::string LevelName(const ::testing::TestParamInfo<Level>& info) {
    return info.param.name;
}

} // namespace vrex_e2e
