// Restriction options of encrypted passwords, against this process's real user, uid, host name
// and clock.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "dbclient/logon/cred_restrict.h"
#include "support/trace_capture.h"

namespace {

// Builds option lists from the process's own user name, uid, host name and clock, then passes each
// list to idb__check_restricted. The helpers fetch the real values, and the table alters them
// slightly to get refusals. A passing row expects the bits of the restrictions that were met; a
// refused row expects -1 and exactly one traced reason.
std::string my_user() {
    const passwd* pw = getpwuid(geteuid());
    return pw != nullptr ? pw->pw_name : "?";
}

// The buffer starts zeroed and its last byte is held back, so the name stays terminated even if
// gethostname cuts it short.
std::string my_host() {
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "?";
}

// Swaps the case of ASCII letters only, 32 being the distance between the two cases: "Abc" becomes
// "aBC". It serves to show that user names are compared with case.
std::string flip_case(std::string s) {
    for (char& c : s)
        c = (c >= 'a' && c <= 'z') ? char(c - 32) : (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return s;
}

struct RestrictCase {
    std::string options;
    int expected;        // bit set, or -1
    // Null for rows that pass; their trace is then not examined.
    const char* failure; // traced text when refused
};

TEST(CredRestrict, EachOptionPassesAndFailsWithItsText) {
    // One second back is already expired, while the hour added below leaves a slow run enough
    // room.
    const std::string past = std::to_string(std::time(nullptr) - 1);
    const std::string later = std::to_string(std::time(nullptr) + 3600);
    const std::string uid = std::to_string(geteuid());
    // uid and user share one bit, and an unknown option such as "foo=1" adds none. Values must
    // match as a whole, so a trailing "x" is refused. In the last row sys passes and ino fails
    // before exp is reached, so the order in the list decides which text appears.
    const RestrictCase cases[] = {
        {"", 0, nullptr},
        {"foo=1", 0, nullptr},
        {"uid=" + uid, IDB_RESTRICT_USER, nullptr},
        {"uid=" + std::to_string(geteuid() + 1), -1, "restricted password, user does not match"},
        {"uid=" + uid + "x", -1, "restricted password, user does not match"},
        {"user=" + my_user(), IDB_RESTRICT_USER, nullptr},
        {"user=" + flip_case(my_user()), -1, "restricted password, user does not match"},
        {"user=" + my_user() + "x", -1, "restricted password, user does not match"},
        {"exp=" + later, IDB_RESTRICT_EXPIRY, nullptr},
        {"exp=" + past, -1, "restricted password, expired"},
        {"exp=abc", -1, "restricted password, expired"},
        {"ino=1", -1, "restricted password, ino does not match"},
        {"sys=" + my_host(), IDB_RESTRICT_SYSTEM, nullptr},
        {"sys=" + my_host() + "x", -1, "restricted password, system does not match"},
        {"user=" + my_user() + ",exp=" + later + ",sys=" + my_host() + ",zz=9",
         IDB_RESTRICT_USER | IDB_RESTRICT_EXPIRY | IDB_RESTRICT_SYSTEM, nullptr},
        // The first failure is the one reported.
        {"exp=" + past + ",ino=1", -1, "restricted password, expired"},
        {"sys=" + my_host() + ",ino=2,exp=" + past, -1, "restricted password, ino does not match"},
    };
    for (const RestrictCase& c : cases) {
        SCOPED_TRACE(c.options);
        vrex_test::TraceCapture trace("P0");
        EXPECT_EQ(idb__check_restricted("/creds", c.options.c_str()), c.expected);
        if (c.failure != nullptr) {
            // The first and the last position being equal means a single occurrence. Both would
            // also be equal if the text were absent, which the check before it rules out.
            std::string text = trace.text();
            EXPECT_NE(text.find(c.failure), std::string::npos) << text;
            // Only the first failure is traced.
            EXPECT_EQ(text.find("restricted password"), text.rfind("restricted password")) << text;
        }
    }
}

} // namespace
