// Helpers of the record-store tests: a small database (a manual master, an automatic master and
// a detail with a sorted and an unsorted path) and shorthand for records given as data lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zvdbsrv/dataload.h"
#include "zvdbsrv/schema.h"
#include "zvdbsrv/store.h"

inline const char* kStoreSchema = R"(
item CUST  X4
item NAME  X10
item ORD   I2
item DAY   I2
item QTY   I1
item TEXT  X20
set CUSTOMERS manual capacity 6
  items CUST NAME
  key CUST
set ORDNOS automatic
  items ORD
  key ORD
set ORDERS detail
  items ORD CUST DAY QTY TEXT
  path CUST to CUSTOMERS sort DAY
  path ORD to ORDNOS
  fulltext longest 8 shortest 3 on TEXT
)";

enum { kCustomers = 0, kOrdNos = 1, kOrders = 2 };

struct StoreFixture : ::testing::Test {
    ZvSchema schema;
    std::unique_ptr<ZvStore> store;
    ZvCursor cur;

    void SetUp() override {
        std::string err;
        ASSERT_TRUE(zvdb_parse_schema(kStoreSchema, "store-test", schema, err)) << err;
        store = std::make_unique<ZvStore>(schema);
        cur = store->new_cursor();
    }
    std::vector<uint8_t> rec(int set, const std::string& line) {
        std::vector<uint8_t> r;
        std::string err;
        EXPECT_TRUE(zv_encode_record(schema, set, line, r, err)) << err;
        return r;
    }
    int32_t put(int set, const std::string& line, uint32_t at = 0) {
        uint32_t recno = 0;
        return store->put(cur, set, rec(set, line).data(), at, recno);
    }
    uint32_t put_ok(int set, const std::string& line) {
        uint32_t recno = 0;
        EXPECT_EQ(store->put(cur, set, rec(set, line).data(), 0, recno), 0) << line;
        return recno;
    }
    // Record numbers met by repeating a get mode until it fails; the failing condition in *end.
    std::vector<uint32_t> walk(int set, int mode, int32_t* end = nullptr) {
        std::vector<uint32_t> seen;
        ZvRead r;
        int32_t c;
        while ((c = store->get(cur, set, mode, 0, nullptr, 0, r)) == 0 && seen.size() < 1000)
            seen.push_back(r.recno);
        if (end)
            *end = c;
        return seen;
    }
    int32_t key_read(const std::string& key4) {
        ZvRead r;
        return store->get(cur, kCustomers, ZV_GET_KEY, 0, reinterpret_cast<const uint8_t*>(key4.data()),
                          key4.size(), r);
    }
    int32_t directed(int set, uint32_t recno) {
        ZvRead r;
        return store->get(cur, set, ZV_GET_DIRECTED, recno, nullptr, 0, r);
    }
};
