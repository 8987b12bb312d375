// DBINFO answers that depend on how the database was opened (read-only opens and the
// information-only open mode 13 list plain set numbers) and on what older roots carry.
#include <gtest/gtest.h>

#include "dbclient/control/settings.h"
#include "dbclient/info/info.h"
#include "zvdbsrv/info_test_util.h"

namespace {

struct Case {
    int major;
    int open_mode;
    int32_t mode;
    std::string qual;
    std::vector<InfoTok> answer; // empty: the condition below
    int32_t condition = 0;
};

// The "info" fixture as user CLERK: write access to sets 1-3, none to 4 (SECRET), read to 5.
const std::vector<Case> kCases = {
    {12, 9, 201, QN("ORDERS"), {3}},
    {12, 8, 203, "", {4, 1, 2, 3, 5}},
    {12, 9, 515, QN("REMARKS"), {2, 3, 5}},
    {12, 13, 203, "", {5, 1, 2, 3, 4, 5}},
    {12, 13, 201, QN("SECRET"), {4}},
    {12, 13, 204, QN("TOTAL"), {2, 3, 4}},
    {12, 13, 104, QN("SECRET"), {}, -21},
    {12, 13, 114, QN("SECRET"), {}, -21},
    {12, 13, 301, QN("SECRET"), {0}},
    {12, 13, 302, QN("SECRET"), {0, 0}},
    {12, 13, -202, QN("SECRET"), {N("SECRET"), T("D   "), 10, 0, 0}},
    {12, 13, 504, QN("SECRET"), {0}},
    {12, 13, 514, QN("SECRET"), {0}},
    {12, 1, -202, QN("SECRET"), {}, -21},
    {12, 1, 504, QN("SECRET"), {}, -21},
    // Major 9: no full-text fields. Major 7: no attributes, per-item values or key positions.
    {9, 1, 513, "", {0}},
    {9, 1, 514, QN("ORDERS"), {0}},
    {9, 1, 515, QN("REMARKS"), {}, -21},
    {9, 1, 515, QI(1), {}, -21},
    {9, 1, 521, QN("ORDERS"), {}, -21},
    {9, 1, 522, QN("ORDERS"), {0}},
    {9, 1, 523, "", {0}},
    {9, 1, 114, QN("CUSTOMERS"), {3, 0, 5, 0}},
    {7, 1, 114, QN("CUSTOMERS"), {3, 0, 0, 0}},
    {7, 1, 302, QN("CUSTOMERS"), {1, 0}},
    {7, 1, 602, QN("OWNER"), {}, -21},
    {7, 1, 303, QN("ORDERS"), {2, 1, 2, 4, 2, 3, 0}},
    {6, 1, 303, QN("ORDERS"), {2, 1, 2, 0, 2, 3, 0}},
    {6, 1, 303, QN("CUSTOMERS"), {1, 3, 2, 0}},
    {6, 1, 102, QN("PRICE"), {N("PRICE"), T("L   "), 8, 1, 0}},
};

TEST(InfoAccess, AnswersFollowTheOpenModeAndTheRootMajor) {
    for (const Case& c : kCases) {
        SCOPED_TRACE("major " + std::to_string(c.major) + " open mode " + std::to_string(c.open_mode) +
                     " mode " + std::to_string(c.mode) + " qualifier '" +
                     c.qual.substr(0, c.qual.find('\0')) + "'");
        InfoDatabase db(c.major, c.open_mode);
        ASSERT_TRUE(db.ready());
        int32_t status[10] = {};
        std::vector<uint8_t> buf(200, 0xEE);
        int rc = idb_info(db.dbid(), c.qual.data(), c.mode, status, buf.data());
        if (c.condition != 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(status[0], c.condition);
            EXPECT_EQ(status[5], 402);
            continue;
        }
        const std::string want = info_bytes(c.answer, IDB_LITTLE_ENDIAN);
        ASSERT_EQ(rc, 0) << "condition " << status[0];
        EXPECT_EQ(status[5], 402 | c.open_mode << 12);
        EXPECT_EQ(status[1], static_cast<int32_t>(want.size()));
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + want.size()), want);
    }
}

} // namespace
