// OptimizeWhere for a compiled query: its FROM entries handed to the optimiser and the chosen paths
// and join order taken back.
#include "engine/mgmt/mgmt.h"
#include "engine/query/optimize_where.h"
#include "engine/query/query_spec.h"

// Copies the query's FROM entries into temporary OptimTable records, runs the optimiser on them
// and moves the results back. On failure it returns before copying, so the query keeps its old
// databases, paths and order.
int OptimizeWhere(QuerySpec* q) {
    std::vector<OptimTable> tables(q->tables.size());
    for (size_t i = 0; i < tables.size(); i++) {
        const TableRef& ref = *q->tables[i];
        OptimTable& t = tables[i];
        t.hdl = ref.hdl;
        // Borrowed from the query's own string, which must stay unchanged during the run.
        t.name = ref.table.c_str();
        t.from_idx = ref.from_idx;
        t.oj_dep = ref.oj_dep;
        t.subquery = ref.subquery != nullptr;
        t.db = ref.db;
        for (const JoinOn& on : q->joins)
            if (on.from_idx == ref.from_idx)
                t.on = on.cond.get();
    }
    OptimQuery oq;
    oq.query = q;
    oq.tables = &tables;
    oq.where = q->where.get();
    oq.dbs = &mgmt().Dbs();
    if (OptimizeWhere(&oq) != 0)
        return -1;
    for (size_t i = 0; i < tables.size(); i++) {
        TableRef& ref = *q->tables[i];
        ref.db = tables[i].db;
        // An entry without a new path, such as a FROM subquery, is left untouched.
        if (tables[i].access)
            ref.SetAccess(std::move(tables[i].access));
    }
    q->access_order = std::move(oq.access_order);
    return 0;
}
