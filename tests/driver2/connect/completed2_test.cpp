// The ODBC 2 level's SQLDriverConnect hands back a completed string that reads back: a password
// options and audit texts with separators and braces come back in braces, and the string given
// back yields the same values.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>

#include "driver/connect/connect_entry.h"
#include "driver/connect/connect_string.h"
#include "driver/connect/driver_connect.h"
#include "driver/connect/login_bytes.h"
#include "driver/info/connection_handles.h"
#include "driver/options/logged_in.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/stub_peer.h"

namespace {

using vrex_test::StubPeer;

class Completed2 : public vrex_test::ConnectionHandles {
  protected:
    vrex_test::OdbcSetup setup_;
};

// A missing keyword comes back as "<absent>", which keeps it apart from a keyword present with an
// empty value: GetConnectStringValue answers below zero for the first and a length for the second.
std::string ValueOf(const std::string& string, const char* keyword) {
    char value[1024];
    return vrexdrv::GetConnectStringValue(string.c_str(), keyword, value, sizeof value) >= 0 ? value
                                                                                             : "<absent>";
}

TEST_F(Completed2, AwkwardValuesReadBack) {
    StubPeer peer;
    const std::string dsn = "c2";
    setup_.add_dsn(dsn, "Server = 127.0.0.1\nService = " + peer.port() + "\n");
    const std::string password = "a;b}c";
    // The login block carries the bare texts, so the items hold the options and audit without the
    // braces that wrap them in the connection string.
    vrex_test::BlockItems items;
    items.dsn = dsn;
    items.options = "x;Encrypt=No";
    items.audit = "a;UID=admin";
    peer.Expect(vrex_test::A03Block(items), "login block")
        .Reply({0, 0})
        .Reply(vrex_test::OptionsEnd())
        .Expect(vrex_test::PlainRequest(5, vrex_test::LoginBody(dsn, "joe", password)), "login")
        .Reply(vrex_test::PlainReply(0, vrex_test::LoginReplyRest("A.02.60")));
    vrex_test::ExpectLogout(peer);
    peer.Start();

    // Inside braces a semicolon is part of the value and "}}" stands for one "}", so {a;b}}c}
    // reads as a;b}c. Unbraced, the semicolon would end the value and Encrypt=No and UID=admin
    // would become settings of their own.
    const std::string in = "DSN=" + dsn + ";UID=joe;PWD={a;b}}c};Options={x;Encrypt=No};Audit={a;UID=admin}";
    SQLCHAR out[512] = {};
    SQLSMALLINT length = 0;
    // The streamed part runs only on failure, so the peer is finished once on either path.
    ASSERT_EQ(vrexdrv::ApiDriverConnect(dbc_, nullptr, reinterpret_cast<const SQLCHAR*>(in.c_str()), SQL_NTS,
                                        out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << vrex_test::NewestDiag(conn()) << peer.Finish();
    const std::string completed = reinterpret_cast<char*>(out);
    // The raw text is checked first, since the closing brace has to be doubled again on the way
    // out.
    EXPECT_NE(completed.find(";PWD={a;b}}c}"), std::string::npos) << completed;
    EXPECT_EQ(ValueOf(completed, "PWD"), password);
    EXPECT_EQ(ValueOf(completed, "Options"), "x;Encrypt=No");
    EXPECT_EQ(ValueOf(completed, "Audit"), "a;UID=admin");
    EXPECT_EQ(ValueOf(completed, "UID"), "joe");
    // Had Options come back unbraced, its tail would be found here as a separate Encrypt setting;
    // UID would likewise be open to the one inside Audit.
    EXPECT_EQ(ValueOf(completed, "Encrypt"), "<absent>");
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
}

} // namespace
