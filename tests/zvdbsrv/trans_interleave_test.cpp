// zvdbsrv rollbacks while another connection writes to the same chain: the rollback cannot put
// its before-images back over the other connection's work, takes its own writes back by their
// reverse, and leaves the other connection's records, the chain and its count whole; a record
// deleted in the transaction comes back even when its number was taken meanwhile.
#include "locks_test_util.h"

namespace {

using namespace locks_test;

Bytes begin_fields(uint8_t level, uint8_t id) {
    return {1, level, id, 0, 0, 0, 1, 0, 0};
}
Bytes rollback_innermost(uint8_t levels) {
    return {1, levels, 0, 0, 0, 0};
}
// An ORDERS put: CUST, AMT (I1) and two blank TAGS.
Bytes order_put(const char* cust, int16_t amt) {
    Bytes rec =
        cat({text(cust), {static_cast<uint8_t>(amt), static_cast<uint8_t>(amt >> 8)}, text("        ")});
    return cat({{1, 0, 2, 0, 1, 2, 0, '@', 0, 0}, le32(static_cast<int32_t>(rec.size())), rec});
}
// A key read of CUSTOMERS, which makes that entry's chain current for ORDERS.
Bytes customer_key(const char* cust) {
    return cat({{1, 0, 1, 0, 7, 2, 0, '@', 0}, le32(16), {0}, le32(4), text(cust)});
}
Bytes order_next() {
    return cat({{1, 0, 2, 0, 5, 2, 0, '@', 0}, le32(14)});
}

TEST(TxInterleave, RollbackLeavesAnotherConnectionsWritesWhole) {
    const struct {
        const char* what;
        bool other_writes; // b puts into the chain while a's transaction is open
    } cases[] = {{"alone", false}, {"with another connection's put", true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        LockServer s;
        ZvConn& a = s.connect();
        ZvConn& b = s.connect();
        ASSERT_EQ(LockServer::parse(s.send(a, 6, customer_write("CY  ", "CY      ", 1))).cond, 0);
        ASSERT_EQ(LockServer::parse(s.send(a, 6, order_put("CY  ", 10))).cond, 0);
        ASSERT_EQ(LockServer::parse(s.send(a, 15, begin_fields(0, 10))).cond, 0);
        ASSERT_EQ(LockServer::parse(s.send(a, 6, order_put("CY  ", 11))).cond, 0);
        if (k.other_writes) {
            ASSERT_EQ(LockServer::parse(s.send(b, 6, order_put("CY  ", 20))).cond, 0);
        }
        ASSERT_EQ(LockServer::parse(s.send(a, 6, order_put("CY  ", 12))).cond, 0);
        ASSERT_EQ(LockServer::parse(s.send(a, 16, rollback_innermost(1))).cond, 0);

        const Reply master = LockServer::parse(s.send(b, 8, customer_key("CY  ")));
        ASSERT_EQ(master.cond, 0);
        std::vector<int> amounts;
        for (Reply r; (r = LockServer::parse(s.send(b, 8, order_next()))).cond == 0 && amounts.size() < 10;)
            amounts.push_back(r.data.size() >= 6 ? (r.data[4] | r.data[5] << 8) : -1);
        const std::vector<int> expected = k.other_writes ? std::vector<int>{10, 20} : std::vector<int>{10};
        EXPECT_EQ(amounts, expected);
        EXPECT_EQ(master.v[5], static_cast<int32_t>(expected.size())); // the chain count
    }
}

TEST(TxInterleave, DeletedRecordComesBackWhenItsNumberWasTaken) {
    LockServer s;
    ZvConn& a = s.connect();
    ZvConn& b = s.connect();
    ASSERT_EQ(LockServer::parse(s.send(a, 6, customer_write("CY  ", "CY      ", 1))).cond, 0);
    ASSERT_EQ(LockServer::parse(s.send(a, 15, begin_fields(0, 10))).cond, 0);
    ASSERT_EQ(LockServer::parse(s.send(a, 8, customer_get(1))).cond, 0);
    ASSERT_EQ(LockServer::parse(s.send(a, 10, {1, 0, 1, 0, 1})).cond, 0);
    ASSERT_EQ(LockServer::parse(s.send(b, 6, customer_write("BO  ", "BO      ", 2))).v[3],
              1); // takes number 1
    ASSERT_EQ(LockServer::parse(s.send(a, 16, rollback_innermost(1))).cond, 0);
    for (const char* key : {"CY  ", "BO  "})
        EXPECT_EQ(LockServer::parse(s.send(b, 8, customer_key(key))).cond, 0) << key;
}

} // namespace
