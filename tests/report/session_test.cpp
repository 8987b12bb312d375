// The session against the linked driver: environment handle, defaults, settings, VREX_SERVER,
// arguments and failure collection.

#include <gtest/gtest.h>
#include <string>

#include "report/format/format_core.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "support/env_guard.h"

namespace {

using rpt::DbSession;

// The environment is read through a fresh session, so the variable has to be gone before DbSession
// is constructed. A VREX_SERVER left over from the calling shell would otherwise turn up as
// ServerHost() and fail the null check.
TEST(RptSession, DefaultsAndEnvironment) {
    vrex_test::EnvGuard env;
    env.set("VREX_SERVER", nullptr);
    DbSession s;
    EXPECT_TRUE(s.Valid());
    EXPECT_EQ(s.width, 79);
    EXPECT_EQ(s.length, 25);
    EXPECT_EQ(s.tab_width, 8);
    EXPECT_EQ(s.row_limit, 0);
    EXPECT_EQ(s.col_sep, ' ');
    EXPECT_EQ(s.row_sep, '-');
    EXPECT_EQ(s.page_sep, '\f');
    EXPECT_EQ(s.quote_char, '|');
    EXPECT_EQ(s.User(), nullptr);
    EXPECT_EQ(s.Password(), nullptr);
    EXPECT_EQ(s.DateFmt(), nullptr);
    EXPECT_EQ(s.ServerHost(), nullptr);
    EXPECT_EQ(s.ArgCount(), 0);
}

TEST(RptSession, TextSettings) {
    DbSession s;
    s.SetUser("mgr");
    s.SetPassword("secret");
    EXPECT_STREQ(s.User(), "mgr");
    EXPECT_STREQ(s.Password(), "secret");
    // For user and password an empty string and a null pointer both mean "not set", and the getter
    // then returns null. The NULL text below differs: "" stays a value there.
    s.SetUser("");
    s.SetPassword(nullptr);
    EXPECT_EQ(s.User(), nullptr);
    EXPECT_EQ(s.Password(), nullptr);
    s.SetNullText("");
    EXPECT_STREQ(s.NullText(), ""); // an empty NULL text is a setting of its own
    s.SetOverflowText("###");
    s.SetDateFmt("%d.%m.%Y");
    EXPECT_STREQ(s.OverflowText(), "###");
    EXPECT_STREQ(s.DateFmt(), "%d.%m.%Y");
    s.SetDateFmt(nullptr);
    EXPECT_EQ(s.DateFmt(), nullptr);
}

TEST(RptSession, ArgumentsAreKept) {
    DbSession s;
    const char* argv[] = {"one", "two"};
    s.SetArgs(2, argv);
    EXPECT_EQ(s.ArgCount(), 2);
    // Compares pointers, not characters: the session hands back the caller's own argument strings,
    // so these must live as long as the session's arguments are used.
    EXPECT_EQ(s.Arg(1), argv[1]);
    s.SetArgs(0, nullptr);
    EXPECT_EQ(s.ArgCount(), 0);
}

struct ServerCase {
    const char* value;
    const char* host;
    const char* service;
};

TEST(RptSession, ServerSetting) {
    // A null host or service means the getter must return null rather than "". With no closing
    // bracket, "[fe80::1" splits at its first ':', giving "[fe80" and ":1".
    const ServerCase cases[] = {
        {"[fe80::1]:svc", "[fe80::1]", "svc"},
        {":svc", nullptr, "svc"},
        {"dbhost:", "dbhost", nullptr},
        {"dbhost", "dbhost", nullptr},
        {"h:7000", "h", "7000"},
        {"[fe80::1", "[fe80", ":1"},
        {"", nullptr, nullptr},
    };
    for (const ServerCase& c : cases) {
        // Guard and session are made anew for each case, because a session takes up the setting
        // that is in place when it is constructed.
        vrex_test::EnvGuard env;
        env.set("VREX_SERVER", c.value);
        DbSession s;
        if (c.host != nullptr)
            EXPECT_STREQ(s.ServerHost(), c.host) << c.value;
        else
            EXPECT_EQ(s.ServerHost(), nullptr) << c.value;
        if (c.service != nullptr)
            EXPECT_STREQ(s.ServerService(), c.service) << c.value;
        else
            EXPECT_EQ(s.ServerService(), nullptr) << c.value;
    }
}

TEST(RptSession, CollectErrorsStartsOdbcFailure) {
    DbSession s;
    // No statement handle is needed to record a failure. The code lands both in the global
    // q_status and in the session's error object, which keeps only the last part of the source
    // path.
    s.CollectErrors(SQL_NULL_HSTMT, SQL_ERROR, "/src/report/odbc/session.cpp", 12);
    EXPECT_EQ(rpt::q_status, 97);
    EXPECT_EQ(s.Err().ErrCode(), 97);
    EXPECT_STREQ(s.Err().ErrFile(), "session.cpp");
    EXPECT_EQ(s.Err().ItemCount(), 0); // a fresh environment holds no diagnostics
    s.Err().Clear();
}

TEST(RptSession, FormatsCreatedOnFirstUseAndKept) {
    DbSession s;
    rpt::FormatVector& formats = s.Formats();
    EXPECT_EQ(formats.Count(), 0);
    formats.Add();
    // Compares addresses: a second call must return the same vector, or the format just added
    // through the first reference would be lost.
    EXPECT_EQ(&s.Formats(), &formats);
    EXPECT_EQ(s.Formats().Count(), 1);
}

} // namespace
