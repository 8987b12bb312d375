// Audit records: escaping, the default record's parts and limits, "appinfo" records, the list.
#include <gtest/gtest.h>

#include <string>

#include "dbclient/audit/audit_list.h"
#include "dbclient/audit/audit_record.h"

namespace {

using namespace std::string_literals;

TEST(AuditRecord, Escaping) {
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},           {"a{b", "a\\{b"},    {"}", "\\}"}, {"back\\slash", "back\\\\slash"},
        {"nul\0here"s, "nul\\0here"}, {"\0\0"s, "\\0\\0"}, {"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        std::size_t n = idb__audit_escape(c.in, out, sizeof out);
        EXPECT_EQ(std::string(out, n), c.out);
    }
    // Room runs out: a character is only written while 3 bytes remain.
    char out[8];
    std::size_t used = 0;
    std::size_t n = idb__audit_escape("{{{{{", out, 7, &used);
    EXPECT_EQ(std::string(out, n), "\\{\\{\\{");
    EXPECT_EQ(used, 3u);
}

TEST(AuditRecord, DefaultRecord) {
    char rec[IDB_AUDIT_RECORD_MAX];
    std::size_t n = idb__build_audit_record(4242, "prog -x {a}", "who\\am{i}", rec);
    std::string expected = "pid{4242}pname{prog -x \\{a\\}}info{who\\\\am\\{i\\}}"s + '\0';
    EXPECT_EQ(std::string(rec, n), expected);

    n = idb__build_audit_record(7, "a\0b"s, "", rec);
    EXPECT_EQ(std::string(rec, n), "pid{7}pname{a\\0b}"s + '\0');

    n = idb__build_audit_record(7, "", "x", rec);
    EXPECT_EQ(std::string(rec, n), "pid{7}info{x}"s + '\0');
}

TEST(AuditRecord, DefaultRecordLimits) {
    char rec[IDB_AUDIT_RECORD_MAX];
    // Only the first 500 characters of the command line count.
    std::string cmd = std::string(500, 'c') + "TAIL";
    std::size_t n = idb__build_audit_record(1, cmd, "", rec);
    EXPECT_EQ(std::string(rec, n), "pid{1}pname{" + std::string(500, 'c') + "}" + '\0');
    // Escaped characters that would overflow are dropped; the record stays within its area, every
    // kept character is whole (no lone backslash), and it ends with a closing brace and the NUL.
    std::string braces(500, '{');
    std::string info(2000, '}');
    n = idb__build_audit_record(1, braces, info, rec);
    ASSERT_LE(n, IDB_AUDIT_RECORD_MAX);
    std::string r(rec, n);
    std::size_t mid = r.find("}info{");
    ASSERT_NE(mid, std::string::npos);
    std::string pname = r.substr(12, mid - 12);
    std::string inf = r.substr(mid + 6, n - 2 - (mid + 6));
    EXPECT_EQ(r.substr(0, 12), "pid{1}pname{");
    EXPECT_EQ(pname.size(), 1000u) << "all 500 braces fit escaped";
    for (std::size_t i = 0; i < pname.size(); i += 2)
        ASSERT_EQ(pname.substr(i, 2), "\\{");
    ASSERT_GT(inf.size(), 0u);
    ASSERT_EQ(inf.size() % 2, 0u);
    for (std::size_t i = 0; i < inf.size(); i += 2)
        ASSERT_EQ(inf.substr(i, 2), "\\}");
    EXPECT_EQ(r.substr(n - 2), "}"s + '\0');
}

TEST(AuditRecord, AppinfoRecord) {
    char rec[IDB_AUDIT_RECORD_MAX];
    std::size_t n = idb__build_appinfo_record("a{b", rec);
    EXPECT_EQ(std::string(rec, n), "appinfo{a\\{b}");
    // 512 NULs need 1024 bytes escaped; the record keeps within its area.
    n = idb__build_appinfo_record(std::string(512, '\0'), rec);
    ASSERT_LE(n, IDB_AUDIT_RECORD_MAX);
    EXPECT_EQ(rec[n - 1], '}');
    EXPECT_EQ((n - 9) % 2, 0u);
}

TEST(AuditList, ReplaceAndAppend) {
    std::vector<std::vector<uint8_t>> list;
    auto add = [&](int mode, const std::string& s) {
        return idb__audit_list_submit(&list, mode, reinterpret_cast<const uint8_t*>(s.data()),
                                      static_cast<uint32_t>(s.size()));
    };
    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& r : list)
            out.emplace_back(r.begin(), r.end());
        return out;
    };
    ASSERT_EQ(add(2, "one"), 0);
    ASSERT_EQ(add(2, "two"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"one", "two"}));
    ASSERT_EQ(add(1, "three"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"three"}));
    ASSERT_EQ(add(2, "four"), 0);
    ASSERT_EQ(add(0, "five"), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"five"}));
}

} // namespace
