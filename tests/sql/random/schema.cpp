// The MART fixture's tables (see schema.h).
#include "random/schema.h"

#include <cstdlib>

#include "random/views.h"

namespace sql_random {

bool numeric(Kind k) {
    return k == Kind::Int || k == Kind::Dec || k == Kind::Real;
}

const std::vector<Table>& tables() {
    static const std::vector<Table> all = {
        {"customers",
         {{"cust_no", Kind::Text},
          {"name", Kind::Text},
          {"city", Kind::Text},
          {"since", Kind::Date},
          {"rating", Kind::Int},
          {"credit", Kind::Dec}}},
        {"products",
         {{"prod_no", Kind::Text},
          {"descr", Kind::Text},
          {"price", Kind::Dec},
          {"stock", Kind::Int},
          {"weight", Kind::Real}}},
        {"ordno", {{"order_no", Kind::Int}}},
        {"orders",
         {{"order_no", Kind::Int},
          {"cust_no", Kind::Text},
          {"order_date", Kind::Date},
          {"amount", Kind::Dec},
          {"status", Kind::Text}}},
        {"lines",
         {{"order_no", Kind::Int}, {"line_no", Kind::Int}, {"prod_no", Kind::Text}, {"qty", Kind::Int}}},
    };
    return all;
}

const Table& table(const std::string& name) {
    for (const Table& t : tables())
        if (name == t.name)
            return t;
    if (const ViewDef* v = view_def(name))
        return v->columns;
    std::abort(); // the generator names only these
}

const std::vector<Edge>& edges() {
    // Master to detail along a sorted path (customers-orders, ordno-lines), along an unsorted one
    // (ordno-orders, products-lines), and detail to detail with no path between them.
    static const std::vector<Edge> all = {
        {"customers", "cust_no", "orders", "cust_no"}, {"ordno", "order_no", "orders", "order_no"},
        {"ordno", "order_no", "lines", "order_no"},    {"products", "prod_no", "lines", "prod_no"},
        {"orders", "order_no", "lines", "order_no"},
    };
    return all;
}

} // namespace sql_random
