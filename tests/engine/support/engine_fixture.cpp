// The engine-interface fixture over two in-memory databases.
#include "engine/support/engine_fixture.h"

#include <cstdio>

#include "engine/query/query_spec.h"
#include "engine/util/qstatus.h"

namespace engine_test {

// Supplies the sample schemas and the setup around each test. SetUp registers a maker of in-memory
// databases over the fixture's catalog and log, OpenBoth then opens both through the ordinary
// vrex_open_db path, and Db reaches back to the concrete object so that a test can inject faults.
// Two helpers build views directly and run statements by handle.
MemDb::Catalog sample_catalog() {
    MemTable customers{"CUSTOMERS", true,
                       "CUSTNO",    {int_field("CUSTNO"), str_field("NAME", 20), str_field("PHONE", 10, 3)},
                       {},          {{"CUSTNO", "ORDERS", "CUSTNO"}},
                       12,          {}};
    MemTable orders{"ORDERS",
                    false,
                    {},
                    {int_field("ORDNO"), int_field("CUSTNO"), dbl_field("AMOUNT")},
                    {{"ORD_IDX", "ORDNO"}},
                    {},
                    -1,
                    {}};
    MemTable notes{"NOTES", false, {}, {str_field("TEXT", 300)}, {}, {}, -1, {}};
    MemTable parts{"PARTS", true, "PARTNO", {str_field("PARTNO", 8), date_field("DESCR")}, {}, {}, 3, {}};
    MemTable abd{"ABD", false, {}, {int_field("A"), str_field("B", 4, 3), int_field("D")}, {}, {}, -1, {}};
    MemDb::Catalog c;
    c["server:8102/sales"] = MemSchema{"SALESDB", {customers, orders, notes}};
    c["STOCK"] = MemSchema{"STOCK", {parts, abd}};
    return c;
}

void EngineTest::SetUp() {
    vrex_init();
    vrex_tx_autocommit(1);
    MemDb::Install(&catalog_, &log_);
}

void EngineTest::TearDown() {
    vrex_close_db();
    vrex_exit();
    vrex_tx_autocommit(0);
    // The maker holds pointers to catalog_ and log_, which die with this fixture, so it must not
    // outlast the test.
    mgmt().SetImage6Maker(nullptr);
}

void EngineTest::OpenBoth(int sales_mode, int stock_mode) {
    ASSERT_EQ(vrex_open_db("IMAGE6", "server:8102/sales", sales_mode, 0, "user", "secret", nullptr), 0);
    // Opened second, so SALES is Db(0) and STOCK is Db(1), the indexes the tests pass as change
    // targets.
    ASSERT_EQ(vrex_open_db("IMAGE6", "STOCK", stock_mode, 0, nullptr, nullptr, nullptr), 0);
}

// Gives null when the database at that index is not a MemDb; tests dereference the result
// directly, so call it only after OpenBoth.
MemDb* EngineTest::Db(int db_idx) {
    return dynamic_cast<MemDb*>(mgmt().Dbs().At(db_idx));
}

ViewRef make_view(const char* owner, const char* name, const std::vector<std::string>& query_columns,
                  const std::vector<std::string>& column_list) {
    auto view = std::make_shared<View>();
    view->owner = owner ? owner : "";
    view->name = name;
    view->column_names = column_list;
    view->select = std::make_unique<QuerySpec>();
    for (const std::string& col : query_columns) {
        auto qc = std::make_unique<QueryColumn>();
        qc->title = col;
        qc->info.SetOwner(1);
        qc->info.SetName(col.c_str());
        qc->info.type = FldType_String;
        qc->info.display_width = 8;
        qc->info.storage_length = 9;
        view->select->AddColumn(std::move(qc));
    }
    return view;
}

int run_and_drop(int hdl) {
    int rc = vrex_execute(hdl, nullptr);
    // Dropping the statement may overwrite the global status and text, so both are copied first
    // and put back afterwards.
    int status = q_status;
    std::string info = q_info;
    vrex_drop_stmt(hdl);
    q_status = status;
    std::snprintf(q_info, Q_INFO_SIZE, "%s", info.c_str());
    return rc;
}

} // namespace engine_test
