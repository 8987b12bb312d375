// Encrypted logins through the driver manager to the real vrexodbcd: encryption demanded by the
// client's data source (Encrypt = Yes) or by the server's data source, each with a wrong password
// refused in the server's own words, a login, the server's values read back, and a logout.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <fstream>
#include <sstream>
#include <string>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

using vrex_test::DiagText;

// The server's own data sources beside the fixture's: one plain, one that demands encryption.
const char* const kServerDataSources = "\n[Vault]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\n"
                                       "\n[Strongroom]\nDatabase = @DB@/SHOP\nLogin = dbuser\n"
                                       "Password = dbpass\nEncryption = Yes\n";

struct SecureCase {
    const char* name;
    const char* dsn;         // the server's data source of that name
    const char* client_keys; // more keys of the client's data source
};

class LiveSecureLogin : public ::testing::TestWithParam<SecureCase> {
  protected:
    void Start(const SecureCase& c) {
        // The server's session lines (letter P) say when a session became secure.
        ASSERT_TRUE(server_.start("LogFlags = D3P2\n", {}, kServerDataSources));
        dsn_ = c.dsn;
        setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + std::to_string(server_.port()) + "\n" +
                                 c.client_keys);
        ASSERT_TRUE(dm_.Open());
    }
    SQLRETURN Connect(const char* password) {
        return SQLConnect(dm_.dbc, reinterpret_cast<SQLCHAR*>(dsn_.data()), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>("fred")), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(password)), SQL_NTS);
    }
    DiagText Diag() const { return vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc); }
    std::string Info(SQLUSMALLINT type) {
        char text[64] = {};
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQLGetInfo(dm_.dbc, type, text, sizeof text, &length), SQL_SUCCESS) << Diag().message;
        return std::string(text, static_cast<size_t>(length));
    }
    int SecureSessions() const {
        const std::string log = server_.log();
        int n = 0;
        for (size_t at = 0; (at = log.find("Using secure connection.", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
    std::string dsn_;
};

// Each case names a data source of its own: the installer caches sections per process.
TEST_P(LiveSecureLogin, RefusalLoginAndLogout) {
    Start(GetParam());
    // The refusal is the server's record, fetched over the encrypted session.
    EXPECT_EQ(Connect("not-his"), SQL_ERROR);
    const DiagText refused = Diag();
    EXPECT_EQ(refused.sqlstate, "28000") << refused.message;
    EXPECT_NE(refused.message.find("[Vrex ODBC Server]Invalid login"), std::string::npos) << refused.message;
    EXPECT_EQ(SecureSessions(), 1) << server_.log();

    ASSERT_EQ(Connect("fredpw"), SQL_SUCCESS) << Diag().message;
    EXPECT_EQ(SecureSessions(), 2) << server_.log();
    // The version came in the encrypted login reply; the qualifier is the data source's name.
    EXPECT_EQ(Info(SQL_DBMS_VER), "A.04.20");
    EXPECT_EQ(Info(SQL_DATABASE_NAME), dsn_);
    EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS) << Diag().message;
    EXPECT_EQ(server_.handlers().size(), 2u);
}

// Whether the process has a library whose name holds name mapped.
bool maps_library(pid_t pid, const std::string& name) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(name) != std::string::npos;
}

// A session that never encrypts never loads the crypto library into its handler, though the
// listener offers encryption; a secure one (above) loads it when it asks for it.
TEST(LivePlainLogin, HandlerOfAPlainSessionLoadsNoCryptoLibrary) {
    vrex_test::OdbcSetup setup;
    vrex_test::OdbcServer server;
    vrex_test::DmHandles dm;
    ASSERT_TRUE(server.start("LogFlags = D3P2\n", {}, kServerDataSources));
    setup.add_dsn("Vault", "Server = 127.0.0.1\nService = " + std::to_string(server.port()) + "\n");
    ASSERT_TRUE(dm.Open());
    ASSERT_EQ(SQLConnect(dm.dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("Vault")), SQL_NTS,
                         reinterpret_cast<SQLCHAR*>(const_cast<char*>("fred")), SQL_NTS,
                         reinterpret_cast<SQLCHAR*>(const_cast<char*>("fredpw")), SQL_NTS),
              SQL_SUCCESS)
        << vrex_test::first_diag(SQL_HANDLE_DBC, dm.dbc).message;
    const auto handlers = server.handlers();
    ASSERT_EQ(handlers.size(), 1u);
    EXPECT_TRUE(maps_library(handlers[0], "libc.so")); // the check reads the handler's maps
    EXPECT_FALSE(maps_library(handlers[0], "libcrypto"));
    EXPECT_FALSE(maps_library(handlers[0], "libssl"));
    EXPECT_EQ(SQLDisconnect(dm.dbc), SQL_SUCCESS);
}

const SecureCase kSecureCases[] = {
    {"demanded_by_the_client", "Vault", "Encrypt = Yes\n"},
    {"demanded_by_the_server_data_source", "Strongroom", ""},
};

INSTANTIATE_TEST_SUITE_P(Driver, LiveSecureLogin, ::testing::ValuesIn(kSecureCases),
                         [](const ::testing::TestParamInfo<SecureCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

#endif
