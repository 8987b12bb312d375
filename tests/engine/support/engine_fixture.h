// A test fixture for the engine interface: two in-memory databases ("SALES" with three tables and
// "STOCK" with two) that each test opens through vrex_open_db, and helpers to build views and
// FIELD definitions the way the parser will.
//
// Threads: test code, one thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/mgmt.h"
#include "engine/support/mem_db.h"
#include "engine/vrex.h"

namespace engine_test {

// SALES (path "server:8102/sales"): CUSTOMERS (master, key CUSTNO; CUSTNO, NAME, PHONE[3]),
// ORDERS (detail; ORDNO, CUSTNO, AMOUNT; index ORD_IDX on ORDNO), NOTES (detail; TEXT of 300).
// STOCK (path "STOCK"): PARTS (master, key PARTNO; PARTNO, DESCR), ABD (detail; A, B[3], D).
// Every table ends with the record-number column.
MemDb::Catalog sample_catalog();

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens SALES (as the first database) and STOCK with the given modes; asserts success.
    void OpenBoth(int sales_mode = 1, int stock_mode = 1);
    MemDb* Db(int db_idx);

    MemDb::Catalog catalog_ = sample_catalog();
    TxLog log_;
};

// A view named owner.name whose query has columns of the given names (string of width 8 each),
// with the column list given to CREATE VIEW (may be empty).
ViewRef make_view(const char* owner, const char* name, const std::vector<std::string>& query_columns,
                  const std::vector<std::string>& column_list = {});

// Runs a new statement through its handle: execute, then drop. Returns execute's vrex result
// with q_status and q_info as execute left them.
int run_and_drop(int hdl);

} // namespace engine_test
