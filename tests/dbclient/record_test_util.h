// Fixture of the record-intrinsic tests: a private database root holding the SHOP database
// (a manual master, an automatic master, a detail with a sorted chain, a read-only set) with
// its data files, a zvdbsrv process serving it, and the client library's state cleaned up after
// each test (every database the test opened is closed).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "dbclient/control/settings.h"
#include "dbclient/idb.h"
#include "dbclient/open/context.h"
#include "dbclient/records/record.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

inline const char* kShopSchema = R"(user * write
item CUST X4
item NAME X8
item ORD  I2
item DAY  I2
item QTY  I1
item NOTE X12
set CUSTOMERS manual
  items CUST NAME
  key CUST
set ORDNOS automatic
  items ORD
  key ORD
set ORDERS detail
  items ORD CUST DAY QTY NOTE
  path CUST to CUSTOMERS sort DAY
  path ORD to ORDNOS
  fulltext longest 12 shortest 3 on NOTE
set RATES manual
  items CUST
  key CUST
  access * read
)";

// Records as the caller holds them (host byte order, which the library's default matches).
#pragma pack(push, 1)
struct CustomerRec {
    char cust[4];
    char name[8];
};
struct OrderRec {
    int32_t ord;
    char cust[4];
    int32_t day;
    int16_t qty;
    char note[12];
};
#pragma pack(pop)

inline CustomerRec customer(const char* cust, const char* name) {
    CustomerRec r;
    std::memset(&r, ' ', sizeof r);
    std::memcpy(r.cust, cust, std::strlen(cust));
    std::memcpy(r.name, name, std::strlen(name));
    return r;
}

inline OrderRec order(int32_t ord, const char* cust, int32_t day, int16_t qty, const char* note) {
    OrderRec r;
    std::memset(&r, ' ', sizeof r);
    r.ord = ord;
    std::memcpy(r.cust, cust, std::strlen(cust));
    r.day = day;
    r.qty = qty;
    std::memcpy(r.note, note, std::strlen(note));
    return r;
}

class RecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(idb__init(), 0);
        std::filesystem::create_directory(root_.file("SHOP"));
        root_.write("SHOP/schema", kShopSchema);
        root_.write("SHOP/CUSTOMERS.data", "ANN|Ann\nBOB|Bob\n-\nCY|Cy\n");
        root_.write("SHOP/ORDERS.data",
                    "1|ANN|30|2|red kiwi\n2|ANN|10|1|green apple\n2|BOB|20|5|red apple\n");
        root_.write("SHOP/RATES.data", "R1\n");
    }
    void TearDown() override {
        int32_t st[10];
        for (int dbid : opened_)
            idb_close(static_cast<uint32_t>(dbid), nullptr, 1, st);
    }

    bool start(std::vector<std::string> settings = {}) {
        settings.insert(settings.begin(), {"--root", root_.path()});
        return srv_.start(ZVDBSRV_PATH, settings);
    }
    // Opens SHOP on the test server; the dbid (closed at the end), or -1.
    int open(int mode = 1, const std::string& name = "SHOP") {
        int dbid = idb_open((srv_.address() + "/" + name).c_str(), "", mode, status_);
        if (dbid > 0)
            opened_.push_back(dbid);
        return dbid;
    }
    void forget(int dbid) { std::erase(opened_, dbid); }

    int32_t status_[10] = {};
    vrex_test::TempDir root_{"shoproot"};
    vrex_test::ZvdbsrvProcess srv_;
    std::vector<int> opened_;
};
