// A query for the optimiser over one recording database: ORDERS (detail: O_ID, CUST, NOTE),
// CUSTOMERS (master keyed by C_ID: C_ID, NAME, WORDS) and ITEMS (I_ID, ORD), FROM entries added by
// name, conditions offered through OfferNode, and the optimiser's trace captured at level 3.
//
// Threads: test code, one thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/db_list.h"
#include "engine/query/optim_double.h"
#include "engine/query/optimize_where.h"
#include "engine/query/query_spec.h"
#include "engine/trace_capture.h"

namespace engine_test {

class OptimizeFixture : public ::testing::Test {
  protected:
    OptimizeFixture();

    // Appends a FROM entry; oj_dep is 1 + the entry an outer-joined entry depends on.
    void From(const char* table, int oj_dep = 0);
    // Offers a key over table.column for FROM entry occ through node.
    OptimKeyInfo& Offer(OfferNode& node, int occ, const char* table, const char* column, int op);
    // Runs the optimiser (join: the ON condition of every outer-joined entry); the order lands
    // in order.
    int Run(EXPR* where, EXPR* join = nullptr);
    // Whether the trace has line exactly ("O3: ..." or "O2: ...").
    bool Has(const std::string& line) const { return trace.has_line(line); }
    std::string Trace() const { return trace.text(); }

    MemDb::Catalog catalog;
    std::vector<std::string> calls;
    OptimDb* db = nullptr;
    DbList dbs;
    QuerySpec query;
    std::vector<OptimTable> tables;
    std::vector<int> order;
    TraceCapture trace{"O3"};
};

} // namespace engine_test
