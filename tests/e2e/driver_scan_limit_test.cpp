// Open cursors over a join through the driver manager against the real vrexodbcd, whose database
// server keeps a few scan contexts per connection (each open cursor holds one per table it
// reads): the cursor past the limit is refused with a record that names the limit, and the
// connection and every cursor it kept go on working; a cursor closed makes room for one more.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <string>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// Scan contexts the database server lets one connection hold: room for a few cursors only.
constexpr int kScanLimit = 20;

// A join of three entries along the lots' chain (four lots of one group: 64 rows).
const char kJoin[] = "SELECT C.LOT FROM LOTS A, LOTS B, LOTS C WHERE A.GRP = B.GRP AND B.GRP = C.GRP";

class ScanLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start("", {}, "[Lots]\nDatabase = @DB@/LOTS\nLogin = dbuser\nPassword = dbpass\n",
                                  {"--max-scans", std::to_string(kScanLimit)}));
        ASSERT_TRUE(dm_.Open());
        std::string text = server_.connect_string(vrex_test::kTestDriverName);
        text.replace(text.find("ServerDSN=Shop"), 14, "ServerDSN=Lots");
        ASSERT_TRUE(vrex_test::driver_connect(dm_.dbc, text));
    }
    void TearDown() override {
        for (SQLHSTMT stmt : cursors_)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dm_.dbc);
    }
    // A new statement with the join read up to its first row: an open cursor. The failing
    // step's diagnostic in failure when one fails (the statement is then freed).
    SQLHSTMT OpenCursor(vrex_test::DiagText& failure) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dm_.dbc, &stmt) != SQL_SUCCESS) {
            failure = vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc);
            return SQL_NULL_HSTMT;
        }
        if (SQLExecDirect(stmt, Sql(kJoin), SQL_NTS) != SQL_SUCCESS ||
            SQLFetch(stmt) != SQL_SUCCESS) {
            failure = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return SQL_NULL_HSTMT;
        }
        return stmt;
    }
    // The next row's lot of an open cursor.
    static SQLINTEGER NextLot(SQLHSTMT stmt) {
        SQLINTEGER id = -1;
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
        return id;
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
    std::vector<SQLHSTMT> cursors_;
};

TEST_F(ScanLimit, TheCursorPastTheLimitIsRefusedAndTheOthersGoOn) {
    vrex_test::DiagText refusal;
    while (cursors_.size() <= kScanLimit) {
        const SQLHSTMT stmt = OpenCursor(refusal);
        if (stmt == SQL_NULL_HSTMT)
            break;
        cursors_.push_back(stmt);
    }
    ASSERT_GE(cursors_.size(), 2u) << refusal.message;
    ASSERT_LT(cursors_.size(), static_cast<size_t>(kScanLimit)) << "no limit";
    // The server's S1000, in the ODBC 3 class the driver manager gives it.
    EXPECT_EQ(refusal.sqlstate, "HY000") << refusal.message;
    EXPECT_NE(refusal.message.find("too many scan contexts: at most " + std::to_string(kScanLimit)),
              std::string::npos)
        << refusal.message;

    // The connection and its cursors go on: the first and the last read their second rows.
    const SQLINTEGER second = NextLot(cursors_.front());
    EXPECT_GT(second, 0);
    EXPECT_EQ(NextLot(cursors_.back()), second);
    // A cursor closed makes room for one more, and the one after it is refused alike.
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, cursors_.back()), SQL_SUCCESS);
    cursors_.pop_back();
    vrex_test::DiagText failure;
    const SQLHSTMT again = OpenCursor(failure);
    ASSERT_NE(again, nullptr) << failure.sqlstate << " " << failure.message;
    cursors_.push_back(again);
    EXPECT_EQ(NextLot(again), second);
    EXPECT_EQ(OpenCursor(failure), nullptr);
    EXPECT_EQ(failure.sqlstate, refusal.sqlstate);
    EXPECT_EQ(failure.message, refusal.message);
    for (SQLHSTMT stmt : cursors_)
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    cursors_.clear();
    EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc).message;
}

} // namespace

#endif
