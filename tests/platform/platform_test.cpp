// Platform layer: product service names, the event log over syslog, user and host names.

#include <gtest/gtest.h>
#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/eventlog.h"
#include "platform/services.h"
#include "platform/sysinfo.h"

namespace {

// Checks the fixed service table, the event log and the user and host name lookups. The event log
// is tested in steps: an event type becomes a priority, then category, id and inserts become a
// text, and then a report carries both to a writer. That writer stores its lines in the global
// g_lines, so the test using it empties the list first and passes a null writer when it is done.
// The name tests get their expected values from the system and then try buffers one byte too
// short.
TEST(PlatformServices, ProductTable) {
    struct Case {
        const char* name;
        int port;
    };
    const Case cases[] = {
        {"zelvdb", 8470}, {"vrexodbc", 8471}, {"ZELVDB", -1}, {"zelvdb ", -1},
        {"", -1},         {"http", -1},       {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform_service_port(c.name), c.port) << (c.name ? c.name : "(null)");
}

TEST(PlatformEventLog, PriorityByEventType) {
    EXPECT_EQ(platform_eventlog_priority(PLATFORM_EVENT_ERROR), LOG_ERR);
    EXPECT_EQ(platform_eventlog_priority(PLATFORM_EVENT_WARNING), LOG_WARNING);
    EXPECT_EQ(platform_eventlog_priority(PLATFORM_EVENT_INFORMATION), LOG_INFO);
    EXPECT_EQ(platform_eventlog_priority(PLATFORM_EVENT_AUDIT_SUCCESS), LOG_DEBUG);
    EXPECT_EQ(platform_eventlog_priority(77), LOG_DEBUG);
}

TEST(PlatformEventLog, MessageText) {
    const char* inserts[] = {"4711", "net_poll: failed"};
    struct Case {
        int category;
        unsigned id;
        int nstrings;
        int size;
        const char* expected;
    };
    // The category picks the letter by place in the alphabet: 1 gives A, 24 gives X, 26 gives Z,
    // and 0 gives a question mark. In the last row "X: [4711]" has 9 characters, which with the
    // terminator fills a size of 10.
    const Case cases[] = {
        {24, 0xC0000064u, 2, 200, "X: [4711] net_poll: failed"},
        {1, 0x40000065u, 2, 200, "A: [4711] net_poll: failed"},
        {26, 0x66u, 2, 200, "Z: [4711] net_poll: failed"},
        {16, 0x67u, 1, 200, "P: [4711] "},                 // a missing insert stays empty
        {0, 0x67u, 2, 200, "?: [4711] net_poll: failed"},  // category out of range
        {24, 0x1234u, 2, 200, "X: 4711 net_poll: failed"}, // unknown id: inserts joined
        {24, 0x66u, 2, 10, "X: [4711]"},                   // cut to size - 1
    };
    for (const auto& c : cases) {
        char out[200];
        int len = platform_eventlog_format(out, c.size, c.category, c.id, c.nstrings, inserts);
        EXPECT_STREQ(out, c.expected);
        // The returned length is that of the text after cutting, so the last row gives 9.
        EXPECT_EQ(len, static_cast<int>(std::string(c.expected).size()));
    }
}

std::vector<std::string> g_lines;
// The writer gets no context argument, which is why the lines go to a global.
void record(int priority, const char* ident, const char* message) {
    g_lines.push_back(std::to_string(priority) + "|" + ident + "|" + message);
}

TEST(PlatformEventLog, ReportGoesThroughTheWriter) {
    g_lines.clear();
    platform_eventlog_set_writer(record);
    EXPECT_EQ(platform_eventlog_register(nullptr), nullptr);
    EXPECT_EQ(platform_eventlog_register(""), nullptr);
    PlatformEventSource* src = platform_eventlog_register("vrexodbcd");
    ASSERT_NE(src, nullptr);
    const char* inserts[] = {"12", "hello"};
    EXPECT_EQ(platform_eventlog_report(src, PLATFORM_EVENT_WARNING, 3, 0x40000065u, 2, inserts), 1);
    // A null source returns 0 and must not reach the writer; the count of one line below proves
    // it.
    EXPECT_EQ(platform_eventlog_report(nullptr, PLATFORM_EVENT_WARNING, 3, 0x40000065u, 2, inserts), 0);
    EXPECT_EQ(platform_eventlog_deregister(src), 0);
    // This comes before the assertions below because a failing ASSERT leaves the test at once and
    // would keep record installed for later tests.
    platform_eventlog_set_writer(nullptr);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], std::to_string(LOG_WARNING) + "|vrexodbcd|C: [12] hello");
}

TEST(PlatformEventLog, SyslogPathDoesNotFail) {
    // Real syslog: nothing to read back, but the call must work with and without a daemon.
    PlatformEventSource* src = platform_eventlog_register("vrex-platform-test");
    ASSERT_NE(src, nullptr);
    const char* inserts[] = {"1", "platform test line"};
    EXPECT_EQ(platform_eventlog_report(src, PLATFORM_EVENT_AUDIT_SUCCESS, 26, 0x67u, 2, inserts), 1);
    platform_eventlog_deregister(src);
}

TEST(PlatformSysinfo, UserName) {
    passwd* pw = getpwuid(geteuid());
    char buf[256];
    // A user id without a passwd entry has no name, so the lookup must fail and the rest has
    // nothing to compare.
    if (pw == nullptr) {
        EXPECT_EQ(platform_user_name(buf, sizeof buf), -1);
        return;
    }
    ASSERT_EQ(platform_user_name(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, pw->pw_name);
    std::size_t len = std::string(pw->pw_name).size();
    char exact[256];
    // The smallest buffer that fits is the name plus its terminator: "root" needs 5 bytes, and 4
    // must fail.
    EXPECT_EQ(platform_user_name(exact, len + 1), 0);
    // The old content shows that a failed call empties the buffer.
    char small[256] = "junk";
    EXPECT_EQ(platform_user_name(small, len), -1);
    EXPECT_STREQ(small, "");
}

TEST(PlatformSysinfo, HostName) {
    // The zeroed array and the size less one keep a terminator in place even if gethostname cuts
    // the name.
    char expected[256] = {};
    ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
    char buf[256];
    ASSERT_EQ(platform_host_name(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, expected);
    std::size_t len = std::string(expected).size();
    char small[256] = "junk";
    EXPECT_EQ(platform_host_name(small, len), -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(platform_host_name(nullptr, 10), -1);
}

} // namespace
