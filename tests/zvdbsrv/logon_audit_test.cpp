// Audit records against a real zvdbsrv: argument checks, records kept while no server listens,
// the replay on a server connected later (the default record with mode 0, then the stored
// records with mode 2, in order), live distribution, and the escaping in the default record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dbclient/audit/audit.h"
#include "dbclient/conn/server.h"
#include "support/zvdbsrv_process.h"

namespace {

using namespace std::string_literals;

// The default record is built once per process, on first use: the info text is set before main.
const int kAuditInfoSet = setenv("ZV_AUDIT_INFO", "in\\fo{1}", 1);

int submit(int mode, const std::string& data) {
    int32_t status[10] = {};
    int rc = idb_audit(mode, status, static_cast<int>(data.size()), data.data());
    EXPECT_EQ(status[5], IDB_AUDIT_INTRINSIC);
    EXPECT_EQ(status[8], mode);
    return rc == 0 ? 0 : status[0];
}

TEST(LogonAudit, ArgumentChecks) {
    struct {
        int mode;
        std::string data;
        int32_t condition;
    } cases[] = {
        {3, "x", S_BAD},
        {4, "x", IDB_BAD_MODE},
        {-1, "x", IDB_BAD_MODE},
        {1, std::string(513, 'x'), S_BAD},
        {2, std::string(512, 'x'), 0},
        {1, "", S_BAD},
        {0, std::string(1025, 'x'), S_BAD},
        {0, std::string(1024, 'x'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(submit(c.mode, c.data), c.condition);
    }
    int32_t status[10] = {};
    EXPECT_EQ(idb_audit(0, status, 5, nullptr), -1);
    EXPECT_EQ(status[0], S_BAD);
}

TEST(LogonAudit, ReplayOnALaterServer) {
    ASSERT_EQ(kAuditInfoSet, 0);
    // Stored while no audit-capable server is connected; mode 1 replaces what earlier tests left.
    ASSERT_EQ(submit(1, "a{b"), 0);
    ASSERT_EQ(submit(2, "x\0y\\"s), 0);

    vrex_test::ZvdbsrvProcess server;
    ASSERT_TRUE(server.start(ZVDBSRV_PATH, {"--capabilities", "0x110"}));
    int32_t status[10] = {};
    idb_server* conn = idb__open_connection("127.0.0.1", server.port_text().c_str(), status);
    ASSERT_NE(conn, nullptr);
    // A record submitted now goes to the connected server at once.
    ASSERT_EQ(submit(2, "live"), 0);
    idb__server_release(conn);
    server.stop();

    std::string log = server.log();
    const std::string pid = std::to_string(getpid());
    std::vector<std::string> expected = {
        "audit record 1 (mode 0, ",
        "pid{" + pid + "}pname{",
        "}info{in\\\\fo\\{1\\}}\\x00",
        "audit record 2 (mode 2, 13 bytes): appinfo{a\\{b}",
        "audit record 3 (mode 2, 15 bytes): appinfo{x\\0y\\\\}",
        "audit record 4 (mode 2, 13 bytes): appinfo{live}",
    };
    std::size_t at = 0;
    for (const std::string& e : expected) {
        std::size_t found = log.find(e, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << e << "\n" << log;
        at = found + e.size();
    }

    // The second replayed record on the wire: id 2, 3/20, mode 2, u32 length 13, the bytes.
    std::vector<std::string> frames = server.captured();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[2],
              "00 00 00 18 02 00 03 00 14 00 02 0d 00 00 00 61 70 70 69 6e 66 6f 7b 61 5c 7b 62 7d");
}

TEST(LogonAudit, NoAuditCapabilityNoRecords) {
    vrex_test::ZvdbsrvProcess server;
    ASSERT_TRUE(server.start(ZVDBSRV_PATH, {"--capabilities", "0x10"}));
    int32_t status[10] = {};
    idb_server* conn = idb__open_connection("127.0.0.1", server.port_text().c_str(), status);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(submit(2, "kept"), 0) << "stored, sent to no one";
    idb__server_release(conn);
    server.stop();
    EXPECT_EQ(server.log().find("audit record"), std::string::npos) << server.log();
}

} // namespace
