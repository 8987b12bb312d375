// The engine's members that the expression library calls, defined for test_expr: QuerySpec's
// hooks answer from the SubqueryDouble registered for the query, SQLStmt's from ParamStmt.
#include "expr/support/engine_doubles.h"

#include <gtest/gtest.h>

#include <map>

#include "common/gdebug.h"
#include "engine/util/qstatus.h"

namespace expr_test {
namespace {

std::map<const QuerySpec*, SubqueryDouble*>& registry() {
    static std::map<const QuerySpec*, SubqueryDouble*> map;
    return map;
}

SubqueryDouble* find(const QuerySpec* q) {
    auto it = registry().find(q);
    if (it == registry().end()) {
        ADD_FAILURE() << "QuerySpec hook called on a query without a SubqueryDouble";
        return nullptr;
    }
    return it->second;
}

// The current row's value, or the end of data (an uncorrelated subquery is then closed).
int serve(SubqueryDouble* d, VAL_ENTRY** out) {
    if (d->fail_status != 0) {
        d->open = false;
        return q_status = d->fail_status;
    }
    if (d->pos >= d->rows.size()) {
        if (!d->correlated)
            d->open = false;
        return Q_NOTFOUND;
    }
    *out = d->rows[d->pos++].get();
    d->fetches++;
    return 0;
}

} // namespace

SubqueryDouble::SubqueryDouble() {
    registry()[&spec_] = this;
}

SubqueryDouble::~SubqueryDouble() {
    registry().erase(&spec_);
}

int ParamStmt::GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) {
    if (!executing)
        return SQLStmt::GetParamValue(param_no, out);
    if (param_no < 1 || static_cast<size_t>(param_no) > params.size()) {
        gdebug_printf('K', 1, "Vrex: GetParamValue(%d): Invalid parameter index", param_no);
        return q_status = Q_INVVAL;
    }
    return params[param_no - 1]->AssignTo(out, FldType_Invalid);
}

} // namespace expr_test

using expr_test::find;
using expr_test::SubqueryDouble;

int QuerySpec::SubqueryFirst(VAL_ENTRY** out) {
    SubqueryDouble* d = find(this);
    if (d == nullptr)
        return Q_FAILED;
    d->first_calls++;
    d->pos = 0;
    d->open = true;
    return expr_test::serve(d, out);
}

int QuerySpec::SubqueryNext(VAL_ENTRY** out) {
    SubqueryDouble* d = find(this);
    return d == nullptr ? Q_FAILED : expr_test::serve(d, out);
}

bool QuerySpec::LinksUnchanged() {
    SubqueryDouble* d = find(this);
    return d != nullptr && d->links_loaded;
}

int QuerySpec::GetFirstColumnInfo(FieldInfo* info) {
    SubqueryDouble* d = find(this);
    if (d != nullptr)
        *info = d->first_info;
    return 0;
}

bool QuerySpec::IsCorrelated() const {
    SubqueryDouble* d = find(this);
    return d != nullptr && d->correlated;
}

void QuerySpec::AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key) {
    if (SubqueryDouble* d = find(this))
        d->candidates.push_back({occ, key});
}

SQLStmt::~SQLStmt() = default;

int SQLStmt::GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>*) {
    gdebug_printf('K', 0, "Vrex: GetParamValue(%d): Wrong time to call", param_no);
    return q_status = Q_FAILED;
}
