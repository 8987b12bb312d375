// SQL through the engine interface over a generated database that takes many 32744-byte batches:
// a detail read by its chain, by an index range and by an IN list, joined to its master and run
// again with new parameters, checked by rows and by the scan requests the stand-in server
// received (its capture).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/stmt/scan_capture_live.h"
#include "engine/trace_capture.h"

namespace image_test {
namespace {

constexpr int kOrders = 6000;

// Customer of order i (1-based): 2 for two orders in three, else 1; customer 3 has none.
int cust_of(int i) {
    return i % 3 == 0 ? 1 : 2;
}

class ScanPathsLive : public ScanCaptureLive {
  protected:
    void SetUp() override {
        ScanCaptureLive::SetUp();
        std::string orders;
        for (int i = 1; i <= kOrders; ++i)
            orders += std::to_string(i) + "|" + std::to_string(cust_of(i)) + "|" + std::to_string(i) +
                      "|note " + std::to_string(i) + "\n";
        OpenGenerated("BIG",
                      "item CUST I2\nitem ORDNO I2\nitem QTY I2\nitem NOTE X20\n"
                      "set CUSTOMERS manual\n  items CUST\n  key CUST\n"
                      "set ORDERS detail\n  items ORDNO CUST QTY NOTE\n  path CUST to CUSTOMERS\n"
                      "  index BY-QTY on QTY\n",
                      {{"CUSTOMERS.data", "1\n2\n3\n"}, {"ORDERS.data", orders}});
    }
};

// Order numbers with this customer, in record order.
RowList orders_of(int cust) {
    RowList out;
    for (int i = 1; i <= kOrders; ++i)
        if (cust_of(i) == cust)
            out.push_back(std::to_string(i));
    return out;
}

// The requests of one master's chain read by scan context ctx in batches of 32744 bytes: the chain
// request (mode 0, the master's record number, the search item CUST = item 1, no key), then a
// next request for each further batch of entries of entry_size bytes.
std::vector<std::string> chain_requests(int ctx, int master, size_t records, int entry_size) {
    const size_t per_batch = static_cast<size_t>((32744 - 12) / entry_size);
    const std::string handle = le32(static_cast<uint32_t>(ctx));
    std::vector<std::string> out = {"05 00 07 00 " + handle + " 00 " + le32(static_cast<uint32_t>(master)) +
                                    " 01 00 e8 7f 00 00 00 00 00 00"};
    for (size_t n = per_batch; n < records; n += per_batch)
        out.push_back("05 00 05 00 " + handle + " e8 7f 00 00");
    return out;
}

// A key request of scan context ctx on index 1 (BY-QTY, no item): mode, relop, the data size, then
// after the padding the key envelope with the 4-byte key, or without a key.
std::string index_request(int ctx, int mode, int relop, const int32_t* key) {
    char head[96];
    std::snprintf(head, sizeof head,
                  "05 00 06 00 %02x 00 00 00 %02x %02x e8 7f 00 00 00 00 01 00 00 00 00 00", ctx, mode,
                  relop);
    return std::string(head) +
           (key ? " 08 00 00 00 04 00 00 00 " + le32(static_cast<uint32_t>(*key)) : " 00 00 00 00");
}

TEST_F(ScanPathsLive, ChainOverManyBatchesRunAgainWithANewMaster) {
    RowList two = Run("SELECT ORDNO, NOTE FROM ORDERS WHERE CUST = ?", {2});
    RowList want = orders_of(2);
    ASSERT_EQ(two.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(two[i], want[i] + "|note " + want[i]) << i;
    // Entries of the record number, ORDNO and NOTE: 28 bytes, four batches.
    EXPECT_EQ(ScanRequests({5, 7}), chain_requests(1, 2, want.size(), 28));
    // The same statement and scan context, another master; a master without details.
    EXPECT_EQ(Run(nullptr, {1}).size(), orders_of(1).size());
    EXPECT_EQ(ScanRequests({5, 7}), chain_requests(1, 1, orders_of(1).size(), 28));
    EXPECT_EQ(Run(nullptr, {3}), RowList{});
    EXPECT_EQ(ScanRequests({5, 7}), chain_requests(1, 3, 0, 28));
}

TEST_F(ScanPathsLive, IndexRangeAndInListByTheirRequests) {
    RowList from = Run("SELECT ORDNO FROM ORDERS WHERE QTY >= ?", {1001});
    ASSERT_EQ(from.size(), static_cast<size_t>(kOrders - 1000));
    for (size_t i = 0; i < from.size(); ++i)
        ASSERT_EQ(from[i], std::to_string(1001 + i)) << i;
    // A >= request (relop 4) with the key, then the next batch (mode 1) of 8-byte entries.
    const int32_t low = 1001;
    EXPECT_EQ(ScanRequests({5, 6}),
              (std::vector<std::string>{index_request(1, 0, 4, &low), index_request(1, 1, 0, nullptr)}));
    Drop();

    // One = request (relop 3) per value, duplicates too, but each record is delivered once.
    EXPECT_EQ(Run("SELECT ORDNO FROM ORDERS WHERE QTY IN (5, 3, 5, 9999)"), (RowList{"5", "3"}));
    std::vector<std::string> want;
    for (int32_t v : {5, 3, 5, 9999})
        want.push_back(index_request(2, 0, 3, &v));
    EXPECT_EQ(ScanRequests({5, 6}), want);
}

TEST_F(ScanPathsLive, JoinReadsEveryMastersChain) {
    engine_test::TraceCapture trace{"O2"};
    EXPECT_EQ(Run("SELECT COUNT(*) FROM CUSTOMERS c, ORDERS o WHERE o.CUST = c.CUST AND c.CUST >= 1"),
              RowList{std::to_string(kOrders)});
    EXPECT_TRUE(trace.has_line("O2: Optim 1: AddRelAccess EQ (ORDERS.CUST, #1)")) << trace.text();
    // The customers (scan context 1) in key order, each with its chain read by context 2 (customer
    // 3's is empty; entries of the record number alone).
    std::vector<std::string> want;
    for (int m = 1; m <= 3; ++m) {
        std::vector<std::string> chain = chain_requests(2, m, orders_of(m).size(), 4);
        want.insert(want.end(), chain.begin(), chain.end());
    }
    EXPECT_EQ(ScanRequests({5, 7}), want);
}

} // namespace
} // namespace image_test
