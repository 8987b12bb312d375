// Logins through the driver manager to the session host, which serves each session as the
// server does: the server's own refusal of a data source, plain and encrypted, encryption demanded
// of a host that cannot encrypt, and no password in a full trace.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/support/live_host.h"
#include "driver/support/odbc_fixture.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::DiagText;

class LiveLogin : public ::testing::Test {
  protected:
    void Start(const std::vector<std::string>& settings, const std::string& keys) {
        ASSERT_TRUE(host_.start(settings)) << host_.stderr_text();
        static int count = 0;
        dsn_ = "host" + std::to_string(++count);
        setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + std::to_string(host_.port()) + "\n" + keys);
        // The driver manager loads the library once per process, and its trace opens once: every
        // case writes to the same file and reads its own part.
        static vrex_test::TempDir trace_dir("drvtrace");
        trace_path_ = trace_dir.file("trace.log");
        setup_.set_env("VREX_LOG_FLAGS", "*3");
        setup_.set_env("VREX_LOG_FILE", trace_path_.c_str());
        trace_start_ = vrex_test::read_file(trace_path_).size();
        ASSERT_TRUE(dm_.Open());
    }
    void TearDown() override {
        if (dm_.dbc != SQL_NULL_HDBC)
            SQLDisconnect(dm_.dbc);
    }
    SQLRETURN Connect(const char* password) {
        return SQLConnect(dm_.dbc, reinterpret_cast<SQLCHAR*>(dsn_.data()), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>("joe")), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(password)), SQL_NTS);
    }
    std::string Trace() const { return vrex_test::read_file(trace_path_).substr(trace_start_); }

    vrex_test::OdbcSetup setup_;
    vrex_test::LiveHost host_;
    std::string dsn_;
    std::string trace_path_;
    size_t trace_start_ = 0;
    vrex_test::DmHandles dm_;
};

struct LiveCase {
    const char* name;
    std::vector<std::string> host;
    const char* keys;
    const char* sqlstate;
    const char* origin; // the part of the message that names who refused
};

class LiveLoginCases : public LiveLogin, public ::testing::WithParamInterface<LiveCase> {};

// The host has no data source of that name: the refusal is the server's own record, fetched on
// the session (encrypted when the host encrypts).
TEST_P(LiveLoginCases, RefusedWithTheRightVoice) {
    const LiveCase& c = GetParam();
    Start(c.host, c.keys);
    EXPECT_EQ(Connect("Sw0rdfish!"), SQL_ERROR);
    const DiagText d = vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc);
    EXPECT_EQ(d.sqlstate, c.sqlstate) << d.message;
    EXPECT_NE(d.message.find(c.origin), std::string::npos) << d.message;
    const std::string trace = Trace();
    EXPECT_EQ(trace.find("Sw0rdfish!"), std::string::npos) << "a password never reaches the trace";
}

const LiveCase kLiveCases[] = {
    {"plain", {"--no-crypto"}, "", "28000", "[Vrex ODBC Server]Invalid login"},
    // Demanded, so a session the host did not make secure would fail in the handshake instead.
    {"encrypted", {}, "Encrypt = Yes\n", "28000", "[Vrex ODBC Server]Invalid login"},
    {"encrypt_refused", {"--no-crypto"}, "Encrypt = Yes\n", "08S01", "Required crypto subsystem unavailable"},
};

INSTANTIATE_TEST_SUITE_P(Driver, LiveLoginCases, ::testing::ValuesIn(kLiveCases),
                         [](const ::testing::TestParamInfo<LiveCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// Threads log in and out on connections of their own while each reads its diagnostics.
TEST_F(LiveLogin, ThreadsConnectOnConnectionsOfTheirOwn) {
    Start({"--no-crypto"}, "");
    std::vector<std::thread> threads;
    std::vector<std::string> failures(4);
    for (size_t t = 0; t < failures.size(); ++t)
        threads.emplace_back([this, t, &failures] {
            SQLHDBC dbc = SQL_NULL_HDBC;
            if (SQLAllocHandle(SQL_HANDLE_DBC, dm_.env, &dbc) != SQL_SUCCESS) {
                failures[t] = "no connection handle";
                return;
            }
            for (int i = 0; i < 2 && failures[t].empty(); ++i) {
                const SQLRETURN rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(dsn_.data()), SQL_NTS,
                                                reinterpret_cast<SQLCHAR*>(const_cast<char*>("joe")), SQL_NTS,
                                                reinterpret_cast<SQLCHAR*>(const_cast<char*>("pw")), SQL_NTS);
                const std::string state = vrex_test::first_diag(SQL_HANDLE_DBC, dbc).sqlstate;
                if (rc != SQL_ERROR || state != "28000")
                    failures[t] = "attempt " + std::to_string(i) + ": " + state;
            }
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& f : failures)
        EXPECT_EQ(f, "");
}

} // namespace
