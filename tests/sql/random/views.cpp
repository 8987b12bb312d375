// The random query test's views (see views.h).
#include "random/views.h"

namespace sql_random {

// The list is built on the first call and lives until the program ends, so the pointers that
// view_def() returns stay valid.
const std::vector<ViewDef>& views() {
    // The columns of each entry must match its CREATE VIEW in name and order, as the generator
    // knows a view only by them. vln has no column list and takes its names from the SELECT. vol
    // has no unique column: customers without orders all have NULL as order_no. In vln an order_no
    // can repeat, once for each line. In vam an order 1005 with amount 150 has twice 300 and reach
    // 1155.
    static const std::vector<ViewDef> all = {
        {{"vco",
          {{"order_no", Kind::Int},
           {"cust_no", Kind::Text},
           {"order_date", Kind::Date},
           {"amount", Kind::Dec},
           {"status", Kind::Text},
           {"city", Kind::Text},
           {"rating", Kind::Int}}},
         "cust_no",
         "order_no",
         false,
         "CREATE VIEW vco (order_no, cust_no, order_date, amount, status, city, rating) AS SELECT "
         "o.order_no, "
         "o.cust_no, o.order_date, o.amount, o.status, c.city, c.rating FROM orders o, customers c WHERE "
         "o.cust_no = c.cust_no",
         {"orders", "customers"}},
        {{"vol",
          {{"cust_no", Kind::Text},
           {"name", Kind::Text},
           {"since", Kind::Date},
           {"order_no", Kind::Int},
           {"amount", Kind::Dec},
           {"status", Kind::Text}}},
         "cust_no",
         nullptr,
         true,
         "CREATE VIEW vol (cust_no, name, since, order_no, amount, status) AS SELECT c.cust_no, c.name, "
         "c.since, "
         "o.order_no, o.amount, o.status FROM customers c LEFT OUTER JOIN orders o ON c.cust_no = o.cust_no",
         {"customers", "orders"}},
        {{"vln",
          {{"order_no", Kind::Int}, {"line_no", Kind::Int}, {"prod_no", Kind::Text}, {"qty", Kind::Int}}},
         "order_no",
         nullptr,
         false,
         "CREATE VIEW vln AS SELECT order_no, line_no, prod_no, qty FROM lines WHERE qty > 0",
         {"lines"}},
        // Columns computed from the table's, which a subquery over the view reads by the view's
        // name for the enclosing row.
        {{"vam",
          {{"order_no", Kind::Int},
           {"cust_no", Kind::Text},
           {"order_date", Kind::Date},
           {"twice", Kind::Dec},
           {"reach", Kind::Dec}}},
         "cust_no",
         "order_no",
         false,
         "CREATE VIEW vam (order_no, cust_no, order_date, twice, reach) AS SELECT order_no, cust_no, "
         "order_date, amount * 2, amount + order_no FROM orders",
         {"orders"}},
    };
    return all;
}

const ViewDef* view_def(const std::string& name) {
    for (const ViewDef& v : views())
        if (name == v.columns.name)
            return &v;
    return nullptr;
}

bool create_views(sql_runner::Road& road, std::string* error) {
    for (const ViewDef& v : views()) {
        // A statement without rows: executed, never fetched.
        vrex_test::SqlRecord r;
        r.kind = vrex_test::SqlRecordKind::StatementOk;
        r.text = v.definition;
        std::string failure;
        // execute() runs only when prepare() succeeded, and failure holds the reason of whichever
        // failed.
        bool ok = road.prepare(r, &failure) && road.execute(r, vrex_test::SqlRun{}, &failure);
        if (ok)
            road.close();
        // The statement is dropped after a failure too, and before the result is looked at, so
        // that the road is free for the next view. close() comes first, and only for a statement
        // that was executed.
        road.drop();
        if (!ok) {
            *error = std::string(v.columns.name) + ": " + failure;
            // The views made before the failing one stay on the road.
            return false;
        }
    }
    return true;
}

bool create_views(Oracle& oracle, std::string* error) {
    for (const ViewDef& v : views()) {
        // exec() wants a place for a row count, which means nothing for a CREATE VIEW. Its error
        // is passed on without the view's name.
        long changes = 0;
        if (!oracle.exec(v.definition, &changes, error))
            return false;
    }
    return true;
}

} // namespace sql_random
