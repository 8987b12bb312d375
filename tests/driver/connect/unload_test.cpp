// The library's per-process set-up and its unload, on a copy loaded directly: the first call sets
// up the crypto layer, and unloading with a session still logged in closes it.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <fstream>
#include <sstream>
#include <string>

#include "driver/connect/login_bytes.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/stub_peer.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::DriverLibrary;
using vrex_test::StubPeer;

using ConnectFn = SQLRETURN(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT);

TEST(LibraryUnload, FirstCallSetsUpTheCryptoLayer) {
    vrex_test::TempDir dir("vrexsetup");
    vrex_test::OdbcSetup setup;
    const std::string log = dir.file("trace.log");
    setup.set_env("VREX_LOG_FLAGS", "P3");
    setup.set_env("VREX_LOG_FILE", log.c_str());
    {
        DriverLibrary lib(vrex_test::copy_driver_library(dir));
        ASSERT_TRUE(lib.loaded());
        SQLHANDLE env = nullptr;
        ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("vrex_enc__init()"), std::string::npos) << text.str();
}

// Nothing frees the handles: the session is still logged in when the library goes, and the peer
// must then read the end of the stream (no logout message is sent).
TEST(LibraryUnload, ClosesTheSessionsLeftOpen) {
    vrex_test::TempDir dir("vrexunload");
    vrex_test::OdbcSetup setup;
    StubPeer peer;
    setup.add_dsn("unload", "Server = 127.0.0.1\nService = " + peer.port() + "\n");
    vrex_test::BlockItems items;
    items.dsn = "unload";
    items.options = "O3DT,O3SC";
    peer.Expect(vrex_test::A03Block(items), "login block")
        .Reply({0, 0})
        .Reply(vrex_test::OptionsEnd())
        .Expect(vrex_test::PlainRequest(5, vrex_test::LoginBody("unload", "joe", "secret")), "login")
        .Reply(vrex_test::PlainReply(0, vrex_test::LoginReplyRest("A.02.52")))
        .ExpectEnd();
    peer.Start();
    {
        DriverLibrary lib(vrex_test::copy_driver_library(dir));
        ASSERT_TRUE(lib.loaded());
        SQLHANDLE env = nullptr;
        SQLHANDLE dbc = nullptr;
        ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        SQLCHAR dsn[] = "unload";
        SQLCHAR user[] = "joe";
        SQLCHAR password[] = "secret";
        vrex_test::DiagText d;
        const SQLRETURN rc =
            lib.fn<ConnectFn>("SQLConnect")(dbc, dsn, SQL_NTS, user, SQL_NTS, password, SQL_NTS);
        lib.Error(nullptr, dbc, nullptr, d);
        ASSERT_EQ(rc, SQL_SUCCESS) << d.sqlstate << " " << d.message;
    }
    EXPECT_EQ(peer.Finish(), "");
}

} // namespace
