// The connection texts without the driver: VREX_SERVER, the host part of database names, the key
// finder, the checks of connection arguments and the traced CONNECT TO specification.

#include <gtest/gtest.h>
#include <string>

#include "report/odbc/session_text.h"

namespace {

using rpt::ConnArgKind;

struct ServerCase {
    const char* value;
    const char* host; // null: none
    const char* service;
};

TEST(RptSessionText, ServerSettingSplits) {
    const ServerCase cases[] = {
        {"[fe80::1]:svc", "[fe80::1]", "svc"},
        {"[fe80::1]", "[fe80::1]", nullptr},
        {"[fe80::1]:", "[fe80::1]", nullptr},
        {"[fe80::1", "[fe80", ":1"}, // no closing bracket: an ordinary host up to the first ':'
        {"[]:x", "[]", "x"},
        {":svc", nullptr, "svc"},
        {":", nullptr, nullptr},
        {"dbhost:", "dbhost", nullptr},
        {"dbhost", "dbhost", nullptr},
        {"h:7000", "h", "7000"},
        {"h:7000:9", "h", "7000:9"},
        {"", nullptr, nullptr},
    };
    for (const ServerCase& c : cases) {
        rpt::ServerSetting s = rpt::split_server_setting(c.value);
        EXPECT_EQ(s.has_host, c.host != nullptr) << c.value;
        EXPECT_EQ(s.host, c.host != nullptr ? c.host : "") << c.value;
        EXPECT_EQ(s.has_service, c.service != nullptr) << c.value;
        EXPECT_EQ(s.service, c.service != nullptr ? c.service : "") << c.value;
    }
}

TEST(RptSessionText, HostPartOfDatabaseNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"mydb", ""},
        {"/mydb", ""},
        {"dbhost/mydb", "dbhost"},
        {"dbhost:5000/mydb", "dbhost"},
        {"dbhost:5000/a/b", "dbhost"},
        {"[fe80::1]:5000/mydb", "[fe80::1]"},
        {"[fe80::1]/mydb", "[fe80::1]"},
        {"[fe80::1/mydb", "[fe80"}, // bracket not closed before the '/'
        {"[fe80/x]:1/db", "[fe80"},
        {":5000/mydb", ""},
        {"mydb:1", ""},
    };
    for (const auto& [name, host] : cases)
        EXPECT_EQ(rpt::db_host_part(name), host) << name;
}

TEST(RptSessionText, KeyFinderMatchesWholeKeysInAnyCase) {
    struct KeyCase {
        const char* conn;
        const char* key;
        bool found;
    };
    const KeyCase cases[] = {
        {"Options=O2;Server=h;", "Server", true},
        {"Options=O2;server=h;", "SERVER", true},
        {"Options=O2;Server=h;", "Service", false},
        {"Options=O2;Serv=h;", "Server", false},        // shorter key
        {"Options=O2;Servers=h;", "Server", false},     // longer key
        {"Options=O2;ServiceX=1", "Service", false},    // no prefix match
        {"DSN=x;SERVICE=7000", "Service", true},        // last item without ';'
        {"Server;Service=1", "Server", false},          // no '=' in the item: no key
        {"a=Server=b", "Server", false},                // only the text before the first '=' is a key
        {"PWD={x;Server=evil};DSN=d", "Server", false}, // inside a braced value
        {"PWD={x;Server=evil};DSN=d", "DSN", true},
        {"PWD={x;Server=evil", "Server", false}, // unclosed brace runs to the end
        {"", "Server", false},
        {";;=x;", "", true}, // an empty key is a whole key too
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(rpt::conn_has_key(c.conn, c.key), c.found) << c.conn << " / " << c.key;
}

TEST(RptSessionText, ConnectionArgumentChecks) {
    struct ArgCase {
        ConnArgKind kind;
        const char* value;
        bool ok;
    };
    const ArgCase cases[] = {
        {ConnArgKind::DbSpecValue, "mgr", true},
        {ConnArgKind::DbSpecValue, "p;w=d{x", true}, // inside DbSpec={...} only ']' and '}' end early
        {ConnArgKind::DbSpecValue, "pw]", false},
        {ConnArgKind::DbSpecValue, "pw}", false},
        {ConnArgKind::DbSpecValue, "", true},
        {ConnArgKind::DbName, "mydb", true},
        {ConnArgKind::DbName, "[fe80::1]:5000/mydb", true},
        {ConnArgKind::DbName, "[fe80::1]/my]db", false},
        {ConnArgKind::DbName, "my]db", false},
        {ConnArgKind::DbName, "my}db", false},
        {ConnArgKind::DbName, "ho;st/mydb", false},
        {ConnArgKind::DbName, "ho=st/mydb", false},
        {ConnArgKind::DbName, "ho{st/mydb", false},
        {ConnArgKind::DbName, "h/my;db", true}, // after the host the database is a DbSpec value
        {ConnArgKind::DbName, "[fe;80]/mydb", false},
        {ConnArgKind::HostPart, "dbhost", true},
        {ConnArgKind::HostPart, "[fe80::1]", true},
        {ConnArgKind::HostPart, "a;b", false},
        {ConnArgKind::HostPart, "a=b", false},
        {ConnArgKind::HostPart, "a{b", false},
        {ConnArgKind::HostPart, "a}b", false},
        {ConnArgKind::DsnName, "shop", true},
        {ConnArgKind::DsnName, "sh=op", true},
        {ConnArgKind::DsnName, "a;b", false},
        {ConnArgKind::DsnName, "a{b", false},
        {ConnArgKind::DsnName, "a}b", false},
        {ConnArgKind::Option, "Encrypt=Yes", true},
        {ConnArgKind::Option, "PWD={a;b}", true},
        {ConnArgKind::Option, "PWD={a;b};x", false},
        {ConnArgKind::Option, "PWD={a;b", false}, // an unclosed brace does not hide the ';'
        {ConnArgKind::Option, "a;b", false},
        {ConnArgKind::Option, ";", false},
    };
    for (const ArgCase& c : cases)
        EXPECT_EQ(rpt::conn_arg_ok(c.kind, c.value), c.ok) << static_cast<int>(c.kind) << " " << c.value;
}

TEST(RptSessionText, TracedSpecificationLeavesOutSecrets) {
    const std::pair<const char*, const char*> cases[] = {
        {"DSN=shop;UID=mgr;PWD=secret;Charset=ISO8859-1", "DSN=shop;UID=mgr;Charset=ISO8859-1"},
        {"DSN=shop;pwd=secret", "DSN=shop;"},
        {"PWD=secret;DSN=shop", "DSN=shop"},
        {"DSN=shop;PWD={se;cret};UID=u", "DSN=shop;UID=u"},
        {"DSN=shop;PWDX=1", "DSN=shop;PWDX=1"},
        {"DSN=shop;Password=x;DBSPEC={[db][u][p][]};UID=u", "DSN=shop;UID=u"},
        {"DSN=shop", "DSN=shop"},
    };
    for (const auto& [spec, traced] : cases)
        EXPECT_EQ(rpt::conn_for_trace(spec), traced) << spec;
}

} // namespace
