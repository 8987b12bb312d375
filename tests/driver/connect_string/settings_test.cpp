// What a connection string and the ODBC.INI section it names give a connection, the check for
// missing settings and the completed string in its DSN, DRIVER and temporary forms.
#include <gtest/gtest.h>

#include <string>

#include "driver/base/counted_string.h"
#include "driver/connect/connect_string.h"
#include "driver/handles/connection.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/trace_file.h"

namespace {

using vrexdrv::Connection;

// Applies connection strings to a Connection and checks its fields, the string completed from them
// and the diagnostic for a missing setting. Apply reads the data source's section first and parses
// the string over it, which gives the string's keywords the last word. Completed and Diag work on
// what earlier calls left in conn_, so they come after Apply. A test may call Apply again on the
// same conn_, and then nothing the earlier string set may show through.
class ConnectSettings : public ::testing::Test {
  protected:
    // A section of its own per use: the installer caches keys by section for the process.
    std::string Dsn(const std::string& keys) {
        // Static because googletest builds a new fixture for each test: a member would start again
        // at cs1 and meet the keys cached for an earlier test's section.
        static int count = 0;
        const std::string name = "cs" + std::to_string(++count);
        setup_.add_dsn(name, keys);
        return name;
    }
    int Apply(const std::string& string) {
        // When the section cannot be read the string is not parsed, so a result of 0 means both
        // steps succeeded.
        if (vrexdrv::ReadDataSource(conn_, string.c_str()) != 0)
            return -1;
        return vrexdrv::ParseConnectString(conn_, string.c_str());
    }
    std::string Completed() {
        vrexdrv::String out;
        EXPECT_EQ(vrexdrv::MakeConnectString(conn_, out), 0);
        return out.Text();
    }
    std::string Diag() {
        if (conn_.ErrorCount() == 0)
            return "";
        auto r = conn_.TakeNewest();
        return std::string(r->sqlstate.Text()) + " " + std::to_string(r->native) + " " + r->text.Text();
    }

    vrex_test::OdbcSetup setup_;
    Connection conn_{nullptr};
};

TEST_F(ConnectSettings, DsnFormOverIniSection) {
    const std::string dsn = Dsn("Server = db1\n");
    ASSERT_EQ(Apply("DSN=" + dsn + ";UID=joe;PWD=pw"), 0);
    EXPECT_STREQ(conn_.server, "db1");
    EXPECT_STREQ(conn_.service, "vrexodbc");
    EXPECT_STREQ(conn_.user, "joe");
    EXPECT_STREQ(conn_.password, "pw");
    EXPECT_STREQ(conn_.server_dsn.Text(), dsn.c_str());
    ASSERT_EQ(vrexdrv::CheckConnectInfo(conn_), 0);
    EXPECT_NE(conn_.flags & Connection::kPasswordRequired, 0) << "a given password sets the flag";
    // Defaults are written out along with given values: the section holds Server alone, yet
    // Service, Charset, Quoting, Bulkfetch and Protocol all appear.
    EXPECT_EQ(Completed(), "DSN=" + dsn +
                               ";Server=db1;Service=vrexodbc;Charset=ISO8859-1;Quoting=0;Bulkfetch=1;"
                               "Protocol=A03;UID=joe;Password=Yes;PWD=pw");
}

TEST_F(ConnectSettings, KeywordsOverrideIniKeys) {
    const std::string dsn = Dsn("Server = a\nService = s1\nUser = u1\nCharset = c1\nPassword = yes\n"
                                "Quoting = 34\nBulkfetch = 0\nProtocol = A02\nOptions = ,X1\n");
    ASSERT_EQ(Apply("DSN=" + dsn), 0);
    EXPECT_STREQ(conn_.server, "a");
    EXPECT_STREQ(conn_.service, "s1");
    EXPECT_STREQ(conn_.user, "u1");
    EXPECT_STREQ(conn_.charset, "c1");
    EXPECT_EQ(conn_.quoting, 34);
    EXPECT_EQ(conn_.bulk_fetch, 0);
    EXPECT_EQ(conn_.protocol, Connection::kProtocolA02);
    EXPECT_STREQ(conn_.options.get(), ",X1");
    EXPECT_NE(conn_.flags & Connection::kPasswordRequired, 0);
    // Password = yes in the section without any PWD yields Password=Yes followed by an empty PWD.
    EXPECT_EQ(Completed(), "DSN=" + dsn +
                               ";Server=a;Service=s1;Charset=c1;Quoting=34;Bulkfetch=0;Protocol=A02;"
                               "Options=,X1;UID=u1;Password=Yes;PWD=;");

    // The second half needs a new section, with the string now set against it. Quoting takes a
    // character as well as a number, so the backquote comes out as its code 96. Bulkfetch=5
    // becomes 1, and Protocol=a03 is accepted in lower case. Password=no clears the flag the
    // section had set.
    const std::string dsn2 = Dsn("Server = a\nUser = u1\nPassword = yes\nOptions = ,X1\n");
    ASSERT_EQ(Apply("DSN=" + dsn2 +
                    ";Server=b;Service=77;Charset=roman8;Audit=job 7;Quoting=`;Bulkfetch=5;"
                    "Protocol=a03;Options=;UID=;User=ignored;Password=no;Encrypt=YES"),
              0);
    EXPECT_STREQ(conn_.server, "b");
    EXPECT_STREQ(conn_.user, "") << "an empty UID wins over User";
    EXPECT_EQ(conn_.quoting, '`');
    EXPECT_EQ(conn_.protocol, Connection::kProtocolA03);
    EXPECT_STREQ(conn_.options.get(), ",X1") << "an empty Options keeps the section's";
    EXPECT_EQ(conn_.flags & Connection::kPasswordRequired, 0);
    EXPECT_EQ(conn_.encrypt, 1);
    EXPECT_EQ(Completed(), "DSN=" + dsn2 +
                               ";Server=b;Service=77;Charset=roman8;Audit=job 7;Quoting=96;Bulkfetch=1;"
                               "Protocol=A03;Options=,X1;Encrypt=Yes;UID=;Password=No");
}

TEST_F(ConnectSettings, UserWhenUidAbsentAndUnknownProtocol) {
    const std::string dsn = Dsn("");
    // The trace has to be in place before Apply, since the message about B07 is written while the
    // string is being applied.
    vrex_test::DriverTrace trace("A1");
    ASSERT_EQ(Apply("DSN=" + dsn + ";User=ann;Protocol=B07"), 0);
    EXPECT_STREQ(conn_.user, "ann");
    EXPECT_EQ(conn_.protocol, Connection::kProtocolA03);
    EXPECT_TRUE(trace.has_body("A1: Protocol option 'B07' not recognized, using 'A03'")) << trace.text();
}

TEST_F(ConnectSettings, DriverFormAndServerDsn) {
    ASSERT_EQ(Apply("DRIVER={VREX ODBC 3};ServerDSN=remote;Server=h;Service=9;UID=joe"), 0);
    EXPECT_STREQ(conn_.driver_name, "VREX ODBC 3");
    EXPECT_STREQ(conn_.data_source_name.Text(), "remote");
    EXPECT_EQ(Completed(), "DRIVER={VREX ODBC 3};ServerDSN=remote;Server=h;Service=9;Charset=ISO8859-1;"
                           "Quoting=0;Bulkfetch=1;Protocol=A03;UID=joe;Password=No");

    // This reuses the connection of the DRIVER form above, so it also shows that the old driver
    // name and data source name are cleared.
    ASSERT_EQ(Apply("ServerDSN=remote;Server=h"), 0);
    EXPECT_STREQ(conn_.data_source_name.Text(), "") << "ServerDSN without DRIVER is ignored";
    EXPECT_STREQ(conn_.driver_name, "");
}

TEST_F(ConnectSettings, TemporaryDataSource) {
    ASSERT_EQ(Apply("DRIVER={x};ServerDSN=~$;Server=h;Service=1;UID=joe;PWD=p;Password=yes;"
                    "DbSpec={[db1][u][pw][a1]}"),
              0);
    EXPECT_STREQ(conn_.user, "public") << "a temporary data source logs in as the settings' user";
    EXPECT_STREQ(conn_.password, "");
    EXPECT_STREQ(conn_.database_spec.Text(), "[db1][u][pw][a1]");
    // The completed string stops after Protocol: UID, Password and PWD are left out, although the
    // input had all three.
    EXPECT_EQ(Completed(), "DRIVER={x};ServerDSN=~$;Server=h;Service=1;Charset=ISO8859-1;Quoting=0;"
                           "Bulkfetch=1;Protocol=A03");
    ASSERT_EQ(Apply("DSN=~$;DbSpec={[db2]}"), 0);
    EXPECT_STREQ(conn_.database_spec.Text(), "[db2]");
    ASSERT_EQ(Apply("DSN=x;DbSpec={[db2]}"), 0);
    EXPECT_STREQ(conn_.database_spec.Text(), "") << "DbSpec counts only for the temporary data source";
}

// The first string and its section set Options, Audit and a password, and the second set none of
// them. The options pointer must go back to null, not to an empty string.
TEST_F(ConnectSettings, EachConnectStartsClean) {
    const std::string first = Dsn("Server = one\nOptions = ,A\n");
    const std::string second = Dsn("Server = two\n");
    ASSERT_EQ(Apply("DSN=" + first + ";Audit=x;PWD=p"), 0);
    ASSERT_EQ(Apply("DSN=" + second), 0);
    EXPECT_STREQ(conn_.server, "two");
    EXPECT_STREQ(conn_.audit, "");
    EXPECT_STREQ(conn_.password, "");
    EXPECT_EQ(conn_.options, nullptr);
}

// Parsing accepts an incomplete string, and the missing setting is reported by CheckConnectInfo
// alone. An empty value counts as given: Service=; replaces the default vrexodbc with nothing,
// which the check then names.
TEST_F(ConnectSettings, CheckNamesTheFirstMissingSetting) {
    const struct {
        const char* string;
        const char* diag;
    } cases[] = {
        {"Server=h", "IM007 3047 missing data source name"},
        {"DSN=~$;Server=;", "IM007 3047 missing server name"},
        {"DSN=~$;Service=;", "IM007 3047 missing protocol service name"},
        {"DSN=q;UID=;", "IM007 3047 missing user name"},
        {"DSN=q;Password=Yes", "IM007 3047 missing password"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Apply(c.string), 0) << c.string;
        EXPECT_EQ(vrexdrv::CheckConnectInfo(conn_), -1) << c.string;
        EXPECT_EQ(Diag(), c.diag) << c.string;
    }
}

} // namespace
