// The completed connection string reads back: values that hold separators, braces, "=", double
// quotes or blanks at their ends are written in braces (a "}" doubled), so that the string given
// back gives exactly the settings it was made from; and a bounded fuzz loop over the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/base/counted_string.h"
#include "driver/connect/connect_string.h"
#include "driver/handles/connection.h"
#include "driver/support/odbc_fixture.h"
#include "fuzz/driver/connect_fuzz.h"
#include "support/fuzz_loop.h"

namespace {

using vrexdrv::Connection;

// Expects a connection that CheckConnectInfo has already passed. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value. The text is copied into
// the result before the driver's string goes away.
std::string Completed(Connection& c) {
    vrexdrv::String out;
    EXPECT_EQ(vrexdrv::MakeConnectString(c, out), 0);
    return out.Text();
}

TEST(ConnectStringReadBack, AwkwardValuesComeBackTheSame) {
    vrex_test::OdbcSetup setup;
    // In braces a "}}" stands for one "}" and a single "}" ends the value: {p}}w{d} reads as
    // p}w{d, and {{h}}} as {h}. An opening brace inside is not doubled.
    const struct {
        const char* name;
        const char* string;
        const char* field; // which setting shows the value read
        const char* value;
    } cases[] = {
        {"password with a separator", "DSN=d;UID=u;PWD={a;b}", "password", "a;b"},
        {"options before Encrypt", "DSN=d;UID=u;PWD=p;Options={x;Encrypt=No};Encrypt=Yes", "options",
         "x;Encrypt=No"},
        {"audit naming a user", "DSN=d;UID=u;PWD=p;Audit={a;UID=admin}", "audit", "a;UID=admin"},
        {"doubled closing brace", "DSN=d;UID=u;PWD={p}}w{d}", "password", "p}w{d"},
        {"leading and trailing blanks", "DSN=d;UID={ u };PWD={  p  }", "user", " u "},
        {"trailing blank of a password", "DSN=d;UID=u;PWD={p }", "password", "p "},
        {"equals signs", "DSN=d;UID=u;PWD={=x=}", "password", "=x="},
        {"double quote", "DSN=d;UID=u;PWD={a\"b};Server={h\"}", "server", "h\""},
        {"braces in a server", "DSN=d;UID=u;PWD=p;Server={{h}}}", "server", "{h}"},
        {"driver name with a brace", "DRIVER={V}}X};ServerDSN={s;1};UID=u;PWD=p", "driver", "V}X"},
        {"data source name with blanks", "DRIVER={V};ServerDSN={ s};UID=u;PWD=p", "dsn", " s"},
        {"charset and service", "DSN=d;UID=u;PWD=p;Charset={;};Service={ 7}", "charset", ";"},
        {"quoting beyond an int", "DSN=d;UID=u;PWD=p;Quoting=4294967295", "password", "p"},
        {"encrypt no over a yes later", "DSN=d;UID=u;PWD=p;Encrypt=No;Encrypt=Yes", "password", "p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection first(nullptr);
        // The order matters: the string is applied first, then checked and completed, and only
        // then written out again.
        ASSERT_EQ(connect_apply_string(first, c.string), 0);
        ASSERT_EQ(vrexdrv::CheckConnectInfo(first), 0);
        const std::string field = c.field;
        // The last branch takes the data source name for whatever matches no other field, so a
        // misspelt field in the table would be compared with that name.
        const char* got = field == "password"  ? first.password
                          : field == "options" ? first.options.get()
                          : field == "audit"   ? first.audit
                          : field == "user"    ? first.user
                          : field == "server"  ? first.server
                          : field == "driver"  ? first.driver_name
                          : field == "charset" ? first.charset
                                               : first.data_source_name.Text();
        // The options are held by a pointer that may be null, so this is ruled out before the
        // comparison.
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, c.value);

        const std::string out = Completed(first);
        // A fresh connection, so that a setting the string fails to carry shows up as a difference
        // and is not covered by the old value.
        Connection again(nullptr);
        ASSERT_EQ(connect_apply_string(again, out.c_str()), 0) << out;
        EXPECT_EQ(vrexdrv::CheckConnectInfo(again), 0) << out;
        EXPECT_EQ(connect_settings_difference(first, again), "") << out;
        // Writing the string a second time must change nothing, so a form that reads back
        // correctly but grows or reorders is caught too.
        EXPECT_EQ(Completed(again), out);
    }
}

TEST(ConnectStringReadBack, WhatTheIssueShowedIsWrittenInBraces) {
    vrex_test::OdbcSetup setup;
    // Written without braces, Encrypt=No would stand in front of the real Encrypt=Yes, and
    // UID=admin in front of UID=u. The last value needs braces for its "}" and for the blank at
    // its end.
    const struct {
        const char* string;
        const char* completed;
    } cases[] = {
        {"DSN=d;UID=u;PWD={a;b}", "DSN=d;Server=localhost;Service=vrexodbc;Charset=ISO8859-1;Quoting=0;"
                                  "Bulkfetch=1;Protocol=A03;UID=u;Password=Yes;PWD={a;b}"},
        {"DSN=d;UID=u;PWD=p;Options={x;Encrypt=No};Encrypt=Yes",
         "DSN=d;Server=localhost;Service=vrexodbc;Charset=ISO8859-1;Quoting=0;Bulkfetch=1;Protocol=A03;"
         "Options={x;Encrypt=No};Encrypt=Yes;UID=u;Password=Yes;PWD=p"},
        {"DSN=d;UID=u;PWD=p;Audit={a;UID=admin};Encrypt=No",
         "DSN=d;Server=localhost;Service=vrexodbc;Charset=ISO8859-1;Audit={a;UID=admin};Quoting=0;"
         "Bulkfetch=1;Protocol=A03;UID=u;Password=Yes;PWD=p"},
        {"DSN=d;UID=u;PWD={p}}q }", "DSN=d;Server=localhost;Service=vrexodbc;Charset=ISO8859-1;Quoting=0;"
                                    "Bulkfetch=1;Protocol=A03;UID=u;Password=Yes;PWD={p}}q }"},
    };
    for (const auto& c : cases) {
        Connection conn(nullptr);
        ASSERT_EQ(connect_apply_string(conn, c.string), 0) << c.string;
        ASSERT_EQ(vrexdrv::CheckConnectInfo(conn), 0) << c.string;
        // The whole string is compared, which also fixes the order of the settings and the
        // defaults. In the third case Encrypt=No was given and is not written back.
        EXPECT_EQ(Completed(conn), c.completed);
    }
}

TEST(ConnectStringReadBack, FuzzLoop) {
    // Besides the awkward values, the seeds hold malformed text for the mutations to start from:
    // an unclosed quote, a setting without "=", a doubled "=" and a negative number.
    std::vector<std::string> seeds = {
        "DSN=d;UID=u;PWD={a;b}",
        "DSN=d;UID=u;PWD=p;Options={x;Encrypt=No};Encrypt=Yes",
        "DSN=d;UID=u;PWD=p;Audit={a;UID=admin}",
        "DRIVER={V}}X};ServerDSN={ s;1 };Server={h=};Service=7;UID={ u};PWD={p}}w }",
        "DSN=~$;DbSpec={[db][file:/dev/zero][x][]};Server=h",
        "\"DSN=d\";UID u;PWD=p\"q;Quoting=`;Bulkfetch=-3;Protocol=a02;Charset=roman8",
        "DSN==x;PWD=secret",
    };
    vrex_test::FuzzLoopOptions options;
    // With seven seeds this asks for 2100 mutated strings, besides the 2000 random ones.
    options.mutations_per_seed = 300;
    options.random_inputs = 2000;
    // The strings themselves are judged inside fuzz_connect_string. The count only shows that the
    // loop went beyond the seeds.
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_connect_string, seeds, options), seeds.size());
}

} // namespace
