// The repshop fixture as the report tests read it through the live stack and the linked driver:
// its texts arrive byte for byte (quotes, backslashes, Latin-1 letters), customers without orders
// give NULLs through an outer join, and RETURNS is empty.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "report/odbc/session.h"
#include "report/support/report_stack.h"

namespace {

using rpt::DbSession;

// The rows of a query as texts, "NULL" for a NULL (the driver converts every type to text).
std::vector<std::vector<std::string>> rows_of(SQLHDBC dbc, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS),
              SQL_SUCCESS)
        << sql;
    SQLSMALLINT cols = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &cols), SQL_SUCCESS);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        std::vector<std::string> row;
        for (SQLUSMALLINT c = 1; c <= cols; ++c) {
            char text[128] = {};
            SQLLEN ind = 0;
            EXPECT_EQ(SQLGetData(stmt, c, SQL_C_CHAR, text, sizeof text, &ind), SQL_SUCCESS);
            row.push_back(ind == SQL_NULL_DATA ? "NULL" : text);
        }
        rows.push_back(row);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

TEST(RepshopFixture, ReadThroughTheLinkedDriver) {
    rpt_test::ReportStack stack;
    ASSERT_TRUE(stack.Start());
    DbSession s;
    ASSERT_EQ(s.InitDbConnection("Charset=ISO8859-1"), 0);
    ASSERT_EQ(s.AddDbConnection(stack.db_name().c_str(), "dbuser", "dbpass", nullptr), 0);
    ASSERT_EQ(s.CommitDbConnection(), 0);

    const auto names = rows_of(s.Dbc(), "SELECT NAME, CITY FROM CUSTOMERS ORDER BY CUSTNO");
    const std::vector<std::vector<std::string>> expected_names = {
        {"O'Brien & Sons", "K\xf6ln"},    {"Say \"cheese\"", "Z\xfcrich"}, {"Back\\slash Ltd", "\xc5rhus"},
        {"\xc9lan Vital", "Besan\xe7on"}, {"Quiet Customer", "Oslo"},
    };
    ASSERT_EQ(names.size(), expected_names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Character items come back blank-padded to their length.
        ASSERT_EQ(names[i].size(), 2u);
        EXPECT_EQ(names[i][0].substr(0, expected_names[i][0].size()), expected_names[i][0]);
        EXPECT_EQ(names[i][0].find_last_not_of(' ') + 1, expected_names[i][0].size()) << names[i][0];
        EXPECT_EQ(names[i][1].substr(0, expected_names[i][1].size()), expected_names[i][1]);
    }

    const auto joined = rows_of(s.Dbc(), "SELECT C.CUSTNO, O.ORDNO FROM CUSTOMERS C LEFT OUTER JOIN ORDERS O "
                                         "ON C.CUSTNO = O.CUSTNO ORDER BY C.CUSTNO, O.ORDNO");
    const std::vector<std::vector<std::string>> expected_joined = {
        {"1", "101"}, {"1", "102"}, {"2", "103"}, {"3", "104"}, {"3", "105"}, {"4", "NULL"}, {"5", "NULL"},
    };
    EXPECT_EQ(joined, expected_joined);
    EXPECT_TRUE(rows_of(s.Dbc(), "SELECT ORDNO FROM RETURNS").empty());
    const auto dated = rows_of(s.Dbc(), "SELECT ODAY, QTY, PRICE FROM ORDERS WHERE ORDNO = 104");
    ASSERT_EQ(dated.size(), 1u);
    EXPECT_EQ(dated[0][0], "2023-12-31");
    EXPECT_EQ(dated[0][1], "0");
}

} // namespace
