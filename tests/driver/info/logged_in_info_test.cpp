// Information of a logged-in connection, after a login against the scripted peer announcing an
// older server (A.02.50): the texts taken from the login, and the version gates of SQLGetFunctions;
// then the same texts as an application reads them through the driver manager.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>

#include "driver/connect/connect_entry.h"
#include "driver/connect/login_bytes.h"
#include "driver/info/connection_handles.h"
#include "driver/info/info_entry.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/stub_peer.h"

namespace {

using vrex_test::StubPeer;

// A login to data source dsn answered as an A.02.50 server with the default qualifier "SALES",
// then the logout.
void ScriptLogin(StubPeer& peer, const std::string& dsn) {
    // The whole conversation is queued before Start, since the peer then plays it on its own
    // thread while the test thread connects.
    vrex_test::ExpectPlainLogin(peer, dsn, "A.02.50");
    vrex_test::ExpectLogout(peer);
    peer.Start();
}

// Calls the driver's entry points directly on dbc_, with no driver manager between. The fixture
// itself does not connect, so a test must script the peer and log in before it uses Text or
// Supported.
class LoggedInInfo : public vrex_test::ConnectionHandles {
  protected:
    // The buffer starts zeroed, so a call that fails without writing yields an empty string, and
    // the recorded failure names the information type.
    std::string Text(SQLUSMALLINT type) {
        char buf[256] = {};
        EXPECT_EQ(vrexdrv::ApiGetInfo(dbc_, type, buf, sizeof buf, nullptr), SQL_SUCCESS) << type;
        return buf;
    }
    SQLUSMALLINT Supported(SQLUSMALLINT function) {
        // 7 is neither of the two answers the tests expect, so a call that reports success without
        // writing the flag still fails the comparison with 0 or 1.
        SQLUSMALLINT flag = 7;
        EXPECT_EQ(vrexdrv::ApiGetFunctions(dbc_, function, &flag), SQL_SUCCESS);
        return flag;
    }

    vrex_test::OdbcSetup setup_;
    StubPeer peer_;
};

TEST_F(LoggedInInfo, TextsAndGatesOfAnOlderServer) {
    setup_.add_dsn("older", "Server = 127.0.0.1\nService = " + peer_.port() + "\n");
    ScriptLogin(peer_, "older");
    ASSERT_EQ(vrexdrv::ApiConnect(dbc_, reinterpret_cast<const SQLCHAR*>("older"), SQL_NTS,
                                  reinterpret_cast<const SQLCHAR*>("joe"), SQL_NTS,
                                  reinterpret_cast<const SQLCHAR*>("secret"), SQL_NTS),
              SQL_SUCCESS);
    // These values come from different places: the name and address from the data source entry,
    // joe from the connect call, A.02.50 and SALES from the scripted login.
    EXPECT_EQ(Text(SQL_DATA_SOURCE_NAME), "older");
    EXPECT_EQ(Text(SQL_SERVER_NAME), "127.0.0.1");
    EXPECT_EQ(Text(SQL_DBMS_VER), "A.02.50");
    EXPECT_EQ(Text(SQL_USER_NAME), "joe");
    EXPECT_EQ(Text(SQL_DATABASE_NAME), "SALES");
    EXPECT_EQ(Text(SQL_CATALOG_TERM), "DSN");
    EXPECT_EQ(Text(SQL_DATA_SOURCE_READ_ONLY), "N");
    // At A.02.50 the gate withholds foreign keys but lets primary keys through; the bitmap further
    // down must give the same two answers.
    EXPECT_EQ(Supported(SQL_API_SQLFOREIGNKEYS), 0);
    EXPECT_EQ(Supported(SQL_API_SQLPRIMARYKEYS), 1);
    // This form fills one element per function number and needs exactly 100 elements from the
    // caller.
    SQLUSMALLINT all[100];
    ASSERT_EQ(vrexdrv::ApiGetFunctions(dbc_, SQL_API_ALL_FUNCTIONS, all), SQL_SUCCESS);
    EXPECT_EQ(all[SQL_API_SQLTRANSACT], 1);
    EXPECT_EQ(all[SQL_API_SQLNATIVESQL], 0);
    // Here each function is one bit: SQLNativeSql, number 62, is bit 14 of word 3. The two forms
    // differ on purpose of the test: SQLTransact is present only in the array, SQLNativeSql only
    // in the bitmap.
    SQLUSMALLINT words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    ASSERT_EQ(vrexdrv::ApiGetFunctions(dbc_, SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
    EXPECT_FALSE(SQL_FUNC_EXISTS(words, SQL_API_SQLTRANSACT));
    EXPECT_TRUE(SQL_FUNC_EXISTS(words, SQL_API_SQLNATIVESQL));
    EXPECT_FALSE(SQL_FUNC_EXISTS(words, SQL_API_SQLFOREIGNKEYS));
    EXPECT_TRUE(SQL_FUNC_EXISTS(words, SQL_API_SQLPRIMARYKEYS));
    // Disconnecting produces the logout that ends the script, so it has to come before Finish,
    // whose empty result means every step passed.
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer_.Finish(), "");
}

// An application's view: the driver manager passes the information calls to the driver.
TEST(DriverManagerInfo, TextsAfterConnect) {
    vrex_test::OdbcSetup setup;
    StubPeer peer;
    setup.add_dsn("dmolder", "Server = 127.0.0.1\nService = " + peer.port() + "\n");
    ScriptLogin(peer, "dmolder");
    vrex_test::DmHandles dm;
    ASSERT_TRUE(dm.Open());
    const SQLHDBC dbc = dm.dbc;
    const SQLRETURN login = SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("dmolder")), SQL_NTS,
                                       reinterpret_cast<SQLCHAR*>(const_cast<char*>("joe")), SQL_NTS,
                                       reinterpret_cast<SQLCHAR*>(const_cast<char*>("secret")), SQL_NTS);
    ASSERT_TRUE(vrex_test::connected(dbc, login));
    char text[64] = {};
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, text, sizeof text, &len), SQL_SUCCESS);
    EXPECT_STREQ(text, "Vrex (Zelvane)");
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_VER, text, sizeof text, &len), SQL_SUCCESS);
    EXPECT_STREQ(text, "A.02.50");
    // Eight bytes hold seven characters and the terminator, so "Vrex (Zelvane)" comes back as
    // "Vrex (Z" with a truncation warning.
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, text, 8, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(text, "Vrex (Z");
    // The warning is read before the next call on dbc, because a new ODBC call on a handle
    // discards its earlier records.
    EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_DBC, dbc).sqlstate, "01004");
    SQLUSMALLINT n = 0;
    // The answer is a 16-bit number, so the buffer length is ignored and 0 will do.
    EXPECT_EQ(SQLGetInfo(dbc, SQL_ACTIVE_STATEMENTS, &n, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(n, 64);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
}

} // namespace
