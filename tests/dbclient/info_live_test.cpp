// DBINFO on databases opened from a live zvdbsrv: the schema answers and the server's mode 202
// agree on the set description, and the open mode decides the access marks.
#include <gtest/gtest.h>

#include "dbclient/info/info.h"
#include "record_test_util.h"

namespace {

std::vector<int32_t> ints(const uint8_t* p, int n) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    std::memcpy(v.data(), p, 4 * static_cast<size_t>(n));
    return v;
}

TEST_F(RecordTest, InfoFromTheSchemaAgreesWithTheServer) {
    ASSERT_TRUE(start());
    const int db = open();
    ASSERT_GT(db, 0);
    uint8_t server[32], schema[32];
    ASSERT_EQ(idb_info(db, "ORDERS", 202, status_, server), 0);
    ASSERT_EQ(idb_info(db, "ORDERS", -202, status_, schema), 0);
    EXPECT_EQ(status_[1], 32);
    EXPECT_EQ(status_[5], 402 | 1 << 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(schema), 24),
              std::string(reinterpret_cast<char*>(server), 24));
    EXPECT_EQ(ints(schema + 20, 1)[0], static_cast<int32_t>(sizeof(OrderRec)));
}

TEST_F(RecordTest, InfoAccessMarksFollowTheOpenMode) {
    ASSERT_TRUE(start());
    struct Case {
        int open_mode;
        std::vector<int32_t> sets; // mode 203: count, then the sets with their marks
    };
    // CUSTOMERS, ORDNOS and ORDERS may be written; RATES only read.
    const Case cases[] = {{1, {4, -1, -2, -3, 4}}, {9, {4, 1, 2, 3, 4}}, {13, {4, 1, 2, 3, 4}}};
    for (const Case& c : cases) {
        const int db = open(c.open_mode);
        ASSERT_GT(db, 0) << c.open_mode;
        uint8_t buf[64];
        ASSERT_EQ(idb_info(db, nullptr, 203, status_, buf), 0);
        EXPECT_EQ(ints(buf, 5), c.sets) << c.open_mode;
        EXPECT_EQ(status_[5], 402 | c.open_mode << 12);
    }
}

} // namespace
