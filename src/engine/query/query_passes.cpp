// The passes over temporary tables: sorted, grouped and DISTINCT results and UNION chains. Their
// tables do not exist yet, so a query that needs one is refused as not supported.
#include <cstdio>

#include "engine/query/query_spec.h"
#include "engine/util/qfail.h"

namespace {

int not_yet(const char* what) {
    std::snprintf(q_info, Q_INFO_SIZE, "%s is not supported", what);
    return QFAIL(Q_SORRY, "qrspec");
}

} // namespace

int QuerySpec::Execute(SQLStmt*) {
    return not_yet("UNION");
}

int QuerySpec::FetchUnion() {
    return not_yet("UNION");
}

int QuerySpec::GroupPass() {
    return not_yet("GROUP BY or a DISTINCT aggregate");
}

int QuerySpec::SortPass() {
    return not_yet("ORDER BY or DISTINCT");
}

int QuerySpec::FetchOrder() {
    return not_yet("ORDER BY or DISTINCT");
}

int QuerySpec::FetchGroup() {
    return not_yet("GROUP BY");
}

int QuerySpec::FetchDistinctAggregate() {
    return not_yet("a DISTINCT aggregate");
}
