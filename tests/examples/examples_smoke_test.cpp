// The example programs run against the demo database the way the demo runs them: zvdbsrv serves a
// private copy of demo/ORDERS with the demo's capabilities, and each program must end with status 0
// without reporting a failed call. Guards the examples (and the demo) against changes in the client
// library they use.
#include <regex>
#include <string>

#include "demo_server.h"

namespace {

using ExamplesSmoke = examples_test::DemoServer;

TEST_F(ExamplesSmoke, ListRecordsShowsEverySetAndItsFirstRecords) {
    const std::string out = "\n" + run(LIST_RECORDS_PATH, {"2"});
    for (const char* set : {"CUSTOMERS (", "PRODUCTS (", "ORDER-NOS (", "ORDERS (", "ORDER-LINES ("})
        EXPECT_NE(out.find(std::string("\n") + set), std::string::npos) << set << " missing:\n" << out;
    // Two records of each of the five sets, numbered #1 and #2.
    std::size_t records = 0;
    for (std::size_t at = 0; (at = out.find("\n  #", at)) != std::string::npos; ++at)
        ++records;
    EXPECT_EQ(records, 10u) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
}

TEST_F(ExamplesSmoke, OrderLookupRunsEveryStepAndRollsBack) {
    const std::string out = run(ORDER_LOOKUP_PATH);
    EXPECT_NE(out.find("== customer C1001 by key"), std::string::npos) << out;
    EXPECT_EQ(out.find("failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("did not come back"), std::string::npos) << out;
    // The rolled-back line leaves the count where it was.
    std::smatch before, after;
    ASSERT_TRUE(std::regex_search(out, before, std::regex("before: +ORDER-LINES holds (\\d+) records")))
        << out;
    ASSERT_TRUE(std::regex_search(out, after, std::regex("after: +ORDER-LINES holds (\\d+) records"))) << out;
    EXPECT_EQ(before[1].str(), after[1].str());
}

TEST_F(ExamplesSmoke, CatalogListsTablesColumnsIndexesAndPaths) {
    const std::string out = run(CATALOG_PATH);
    for (const char* line : {"ORDERS.CUSTOMERS\n", "  column CUST_NO          VARCHAR(8)\n",
                             "  column MONTHLY_QTY__12  INTEGER\n", "  column ORDER_DATE       DATE\n",
                             "  index  CUST_NO          unique key on CUST_NO\n",
                             "  index  CUST_PLACE       non-unique on COUNTRY and more\n",
                             "  path   ORDER_NO -> ORDER_LINES.ORDER_NO\n", "ORDERS.ORDER_LINES\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " missing:\n" << out;
}

} // namespace
