// The connection-string tokenizer and the trace copy that leaves PWD and DbSpec values out.
#include <gtest/gtest.h>

#include <string>

#include "driver/connect/connect_string.h"

namespace {

using vrexdrv::GetConnectStringValue;

// Feeds literal connection strings to the value scanner, the keyword table and the masking copy,
// and compares what comes back with literals. In the scan table, length and text are separate
// checks: a length of 0 is a keyword that is there with an empty value, -1 one that was not found,
// and for -1 the text is not looked at. The three tests share no state.
struct ScanCase {
    const char* name;
    std::string string;
    std::string keyword;
    int size;
    int expected_length; // -1: absent
    std::string expected_value;
};

TEST(ConnectStringScan, ReadsOneKeywordsValue) {
    const std::string long_key(31, 'K');
    // Inside braces a doubled closing brace stands for one: {a}}b;c}}} gives a}b;c}, six
    // characters, and the last brace closes the value. In {x}};UID=u nothing closes it, so UID is
    // swallowed and counts as absent. Sizes include the terminating zero, so 4 leaves room for abc
    // of abcdef. A value stops at 1023 characters even in a buffer of 2000, and a key is matched
    // on its first 31.
    const ScanCase cases[] = {
        {"plain pair", "DSN=Sales;UID=joe", "uid", 64, 3, "joe"},
        {"braces hold semicolons", "DRIVER={a;b};DSN=x", "DRIVER", 64, 3, "a;b"},
        {"braces hold quotes", "PWD={p\"w;d};UID=u", "pwd", 64, 5, "p\"w;d"},
        {"entry after braces", "DRIVER={a;b}x;DSN=y", "dsn", 64, 1, "y"},
        {"missing equals", "DSN Sales;UID=joe", "DSN", 64, 5, "Sales"},
        {"blanks around equals", " ;; DSN = Sales ; UID=joe", "DSN", 64, 6, "Sales "},
        {"doubled equals ends the search", "UID=a;DSN==x;PWD=p", "PWD", 64, -1, ""},
        {"entry before doubled equals counts", "UID=a;DSN==x;PWD=p", "UID", 64, 1, "a"},
        {"first occurrence counts", "UID=first;uid=second", "UID", 64, 5, "first"},
        {"quoted entry", "\"DSN=Sales\";UID=joe", "DSN", 64, 5, "Sales"},
        {"after quoted entry", "\"DSN=Sales\";UID=joe", "UID", 64, 3, "joe"},
        {"quote ends value, rest skipped", "DSN=Sales\"junk;UID=joe", "DSN", 64, 5, "Sales"},
        {"empty value", "DSN=;UID=joe", "DSN", 64, 0, ""},
        {"nothing after equals", "DSN=", "DSN", 64, -1, ""},
        {"unclosed brace", "DSN=a;PWD={abc", "PWD", 64, -1, ""},
        {"doubled closing brace", "PWD={a}}b;c}}};UID=u", "PWD", 64, 6, "a}b;c}"},
        {"after doubled braces", "PWD={a}}b;c}}};UID=u", "UID", 64, 1, "u"},
        {"doubled brace cut to buffer", "PWD={a}}}}b}", "PWD", 3, 2, "a}"},
        {"only doubled braces: unclosed", "DSN=a;PWD={x}};UID=u", "UID", 64, -1, ""},
        {"absent keyword", "DSN=a", "UID", 64, -1, ""},
        {"cut to buffer", "DSN=abcdef", "DSN", 4, 3, "abc"},
        {"value limit", "DSN=" + std::string(1500, 'x'), "DSN", 2000, 1023, std::string(1023, 'x')},
        {"key limit", long_key + "EXTRA=v", long_key, 64, 1, "v"},
        {"empty string", "", "DSN", 64, -1, ""},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The # filling exposes a missing terminator: the text read back below would run on past
        // the value.
        std::string buffer(static_cast<size_t>(c.size), '#');
        const int32_t n = GetConnectStringValue(c.string.c_str(), c.keyword.c_str(), buffer.data(), c.size);
        EXPECT_EQ(n, c.expected_length);
        if (n >= 0) {
            EXPECT_EQ(std::string(buffer.c_str()), c.expected_value);
        }
    }
}

TEST(ConnectStringScan, KeywordTableLimits) {
    const struct {
        const char* name;
        int limit;
    } rows[] = {{"dsn", 255}, {"DRIVER", 63}, {"serverdsn", 255}, {"Service", 31},  {"Audit", 511},
                {"PWD", 31},  {"UID", 31},    {"Options", 1023},  {"Encrypt", 1023}};
    for (const auto& r : rows) {
        const auto* k = vrexdrv::FindConnectKeyword(r.name);
        ASSERT_NE(k, nullptr) << r.name;
        EXPECT_EQ(k->limit, r.limit) << r.name;
    }
    EXPECT_EQ(vrexdrv::FindConnectKeyword("Description"), nullptr);
}

// The mask is eight asterisks whatever the secret's length. An opening brace stays, while the
// closing one goes with the value. After DSN== the string can no longer be split into entries, so
// the rest is masked whole.
TEST(ConnectStringScan, TraceCopyLeavesSecretsOut) {
    const struct {
        const char* string;
        const char* shown;
    } cases[] = {
        {"DSN=a;PWD=secret;UID=b", "DSN=a;PWD=********;UID=b"},
        {"pwd={se;cret};UID=b", "pwd={********;UID=b"},
        {"PWD secret;UID=b", "PWD ********;UID=b"},
        {"PWD=a;Pwd=b", "PWD=********;Pwd=********"},
        {"\"PWD=sec\"ret;UID=b", "\"PWD=********;UID=b"},
        {"DbSpec={[db][u][pw][al]};Password=Yes", "DbSpec={********;Password=Yes"},
        {"DSN==x;PWD=secret", "DSN=********"},
        {"DSN=a;PWD={secret", "DSN=a;PWD={********"},
        {"Password=Yes;UID=joe", "Password=Yes;UID=joe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vrexdrv::MaskConnectString(c.string), c.shown) << c.string;
}

} // namespace
