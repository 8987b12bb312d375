// The optimiser's test query.
#include "engine/query/optimize_fixture.h"

#include "engine/util/qstatus.h"
#include "expr/expr_codes.h"

namespace engine_test {

// Registers three tables under "shop", so calls name them t0 ORDERS, t1 CUSTOMERS and t2 ITEMS, in
// the order they are added here.
OptimizeFixture::OptimizeFixture() {
    MemSchema shop;
    shop.name = "SHOP";
    auto table = [&shop](const char* name, bool master, const char* key, std::vector<MemField> fields) {
        MemTable t;
        t.name = name;
        t.master = master;
        t.key = key;
        t.fields = std::move(fields);
        shop.tables.push_back(std::move(t));
    };
    table("ORDERS", false, "", {int_field("O_ID"), int_field("CUST"), str_field("NOTE", 20)});
    table("CUSTOMERS", true, "C_ID", {int_field("C_ID"), str_field("NAME", 20), str_field("WORDS", 40)});
    table("ITEMS", false, "", {int_field("I_ID"), int_field("ORD")});
    catalog["shop"] = shop;
    auto owned = std::make_unique<OptimDb>(&catalog, &calls);
    // Taken before owned is moved into dbs; tests steer the database through this plain pointer.
    db = owned.get();
    EXPECT_EQ(db->Open("shop", "", "", 0), 0);
    dbs.Add(std::move(owned));
    // q_status and q_info live outside the fixture, so values left by an earlier test would
    // otherwise show up here.
    q_status = 0;
    q_info[0] = '\0';
}

// An unknown table name fails the test and adds no entry, but ASSERT_GE returns only from From:
// the calling test runs on.
void OptimizeFixture::From(const char* table, int oj_dep) {
    OptimTable t;
    t.hdl = TableHdl{0, db->FindTable(table)};
    ASSERT_GE(t.hdl.table_idx, 0) << table;
    t.name = table;
    t.from_idx = static_cast<int>(tables.size());
    t.oj_dep = oj_dep;
    tables.push_back(std::move(t));
}

OptimKeyInfo& OptimizeFixture::Offer(OfferNode& node, int occ, const char* table, const char* column,
                                     int op) {
    const int t = db->FindTable(table);
    return node.Offer(occ, t, db->FindField(t, column, 0), column, op);
}

// Every entry with a nonzero oj_dep gets the same ON condition. The access order is copied out on
// failure too.
int OptimizeFixture::Run(EXPR* where, EXPR* join) {
    OptimQuery q;
    q.query = &query;
    q.tables = &tables;
    q.where = where;
    for (OptimTable& t : tables)
        if (t.oj_dep != 0)
            t.on = join;
    q.dbs = &dbs;
    int rc = OptimizeWhere(&q);
    order = q.access_order;
    return rc;
}

} // namespace engine_test
