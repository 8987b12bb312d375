// Secrets never reach a trace: with every trace letter at its highest level (the TCP layer then
// dumps every frame it sends and receives), a legacy logon, a salted logon and an open with a
// password leave in the trace neither the password, nor the legacy cipher text, nor the salted
// logon's form and response.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "dbclient/idb.h"
#include "dbproto/logon_response.h"
#include "support/trace_capture.h"
#include "support/zvdbsrv_process.h"

namespace {

const std::string kUsers = std::string(VREX_SOURCE_DIR) + "/tests/fixtures/users/logon.users";
const std::string kDemo = std::string(VREX_SOURCE_DIR) + "/demo";
constexpr char kChallenge[] = "abc123";
constexpr char kPassword[] = "secret";
constexpr char kOpenPassword[] = "opensesame";

// The bytes of every hex-dump row of a trace ("000: 41 42 ... |AB..|"), joined in order, so a
// secret split over two rows is still found.
std::string dumped_bytes(const std::string& trace) {
    std::string out;
    size_t at = 0;
    while (at < trace.size()) {
        size_t end = trace.find('\n', at);
        if (end == std::string::npos)
            end = trace.size();
        const std::string line = trace.substr(at, end - at);
        at = end + 1;
        if (line.size() < 4 || line[3] != ':' || !std::isxdigit(static_cast<unsigned char>(line[0])))
            continue;
        for (size_t p = 4; p + 3 <= line.size() && line[p] == ' ' &&
                           std::isxdigit(static_cast<unsigned char>(line[p + 1])) &&
                           std::isxdigit(static_cast<unsigned char>(line[p + 2]));
             p += 3)
            out.push_back(static_cast<char>(std::stoi(line.substr(p + 1, 2), nullptr, 16)));
    }
    return out;
}

struct DumpCase {
    const char* name;
    int revision;
    const char* user;     // logs on as this user, or null: no logon, the open carries the password
    const char* password; // of the open
};

void PrintTo(const DumpCase& c, std::ostream* os) {
    *os << c.name;
}

class LogonDump : public ::testing::TestWithParam<DumpCase> {};

} // namespace

TEST_P(LogonDump, NoSecretInAnyTrace) {
    vrex_test::ZvdbsrvProcess server;
    const char* capabilities = GetParam().user != nullptr ? "0x18" : "0x10";
    ASSERT_TRUE(server.start(ZVDBSRV_PATH,
                             {"--root", kDemo, "--users", kUsers, "--capabilities", capabilities,
                              "--revision", std::to_string(GetParam().revision), "--challenge", kChallenge}));
    // What the exchanges carry: the legacy cipher text; the PBKDF2 form of carol and its response.
    std::unique_ptr<char[]> cipher;
    ASSERT_EQ(idb__legacy_cipher(kChallenge, kPassword, &cipher), 0);
    const uint8_t form[14] = {0x01, 0x14, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x00, 0x03, 0xe8};
    uint8_t key[IDB_LOGON_KEY_MAX] = {};
    const int key_len = idb__logon_derive_key(form, sizeof form, kPassword, key);
    ASSERT_EQ(key_len, 20);
    uint8_t response[IDB_LOGON_RESPONSE_SIZE] = {};
    idb__logon_response(key, static_cast<std::size_t>(key_len), kChallenge, response);
    std::string trace;
    {
        vrex_test::TraceCapture capture("*99");
        // Without a logon the open still needs credentials of its own; dave's are never sent.
        ASSERT_EQ(idb_logon(GetParam().user != nullptr ? GetParam().user : "dave", kPassword), 0);
        int32_t status[10] = {};
        const std::string name = "127.0.0.1:" + server.port_text() + "/ORDERS";
        const int db = idb_open(name.c_str(), GetParam().password, 1, status);
        ASSERT_GT(db, 0) << status[0];
        idb_close(static_cast<uint32_t>(db), nullptr, 1, status);
        trace = capture.text();
    }
    const std::string bytes = dumped_bytes(trace);
    ASSERT_NE(bytes.find("ORDERS"), std::string::npos) << "the frames were dumped:\n" << trace;
    const struct {
        const char* what;
        std::string secret;
    } secrets[] = {
        {"password", kPassword},
        {"open password", kOpenPassword},
        {"legacy cipher text", cipher.get()},
        {"salted logon form", std::string(reinterpret_cast<const char*>(form) + 2, 8)},
        {"salted response", std::string(reinterpret_cast<const char*>(response), sizeof response)},
    };
    for (const auto& s : secrets) {
        EXPECT_EQ(trace.find(s.secret), std::string::npos) << s.what;
        EXPECT_EQ(bytes.find(s.secret), std::string::npos) << s.what << " in a dump";
    }
}

INSTANTIATE_TEST_SUITE_P(Logons, LogonDump,
                         ::testing::Values(DumpCase{"Legacy", 20, "alice", ""},
                                           DumpCase{"Salted", 21, "carol", ""},
                                           DumpCase{"OpenPassword", 21, nullptr, kOpenPassword}),
                         [](const auto& info) { return std::string(info.param.name); });
