// The hooks through which the subquery nodes of an expression run their subquery, and through
// which predicates offer index candidates.
#include "common/gdebug.h"
#include "engine/query/query_spec.h"
#include "engine/util/qstatus.h"

namespace {

// After a failed Run or Fetch: the end of a correlated subquery's rows leaves it open for the
// next outer row; every other end closes it.
int subquery_end(QuerySpec& q) {
    int status = q_status;
    if (status == Q_NOTFOUND) {
        q_status = 0;
        if (!q.IsCorrelated())
            q.Close();
        return Q_NOTFOUND;
    }
    q.Close();
    return status != 0 ? status : Q_FAILED;
}

int first_value(QuerySpec& q, VAL_ENTRY** out) {
    if (q.col_cnt == 0)
        PANIC("col_cnt");
    *out = q.ColumnResult(0);
    return 0;
}

} // namespace

int QuerySpec::SubqueryFirst(VAL_ENTRY** out) {
    if (Run(nullptr) != 0 || Fetch() != 0)
        return subquery_end(*this);
    return first_value(*this, out);
}

int QuerySpec::SubqueryNext(VAL_ENTRY** out) {
    if (Fetch() != 0)
        return subquery_end(*this);
    return first_value(*this, out);
}

bool QuerySpec::LinksUnchanged() {
    for (FIELD_VALUE* fval : link_list) {
        if (fval->IsLinked())
            PANIC("!fval->IsLinked()");
        if (fval->NeedsFieldData())
            return false;
    }
    return true;
}

int QuerySpec::GetFirstColumnInfo(FieldInfo* info) {
    if (col_cnt == 0)
        PANIC("col_cnt");
    *info = columns[0]->info;
    return 0;
}

bool QuerySpec::IsCorrelated() const {
    return !link_list.empty();
}
