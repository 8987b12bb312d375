// The doubles' answers to the calls the expression library makes of a query and a statement.
#include "expr/support/engine_doubles.h"

#include "common/gdebug.h"
#include "engine/util/qstatus.h"

namespace expr_test {

// SubqueryFirst rewinds and then, like SubqueryNext, takes its row from Serve, which looks at the
// forced failure before the end of data. The value handed out still belongs to rows and is good
// only until rows changes; on failure or at the end *out is left as it was.
int SubqueryDouble::Serve(VAL_ENTRY** out) {
    if (fail_status != 0) {
        open = false;
        return q_status = fail_status;
    }
    if (pos >= rows.size()) {
        if (!correlated)
            open = false;
        return Q_NOTFOUND;
    }
    *out = rows[pos++].get();
    fetches++;
    return 0;
}

int SubqueryDouble::SubqueryFirst(VAL_ENTRY** out) {
    first_calls++;
    pos = 0;
    open = true;
    return Serve(out);
}

int SubqueryDouble::SubqueryNext(VAL_ENTRY** out) {
    return Serve(out);
}

int SubqueryDouble::GetFirstColumnInfo(FieldInfo* info) {
    *info = first_info;
    return 0;
}

void SubqueryDouble::AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key) {
    candidates.push_back({occ, key});
}

int ParamStmt::GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) {
    if (!executing) {
        gdebug_printf('K', 0, "Vrex: GetParamValue(%d): Wrong time to call", param_no);
        return q_status = Q_FAILED;
    }
    // The lower bound is needed: 0 would pass the size test and then index element -1.
    if (param_no < 1 || static_cast<size_t>(param_no) > params.size()) {
        gdebug_printf('K', 1, "Vrex: GetParamValue(%d): Invalid parameter index", param_no);
        return q_status = Q_INVVAL;
    }
    return params[param_no - 1]->AssignTo(out, FldType_Invalid);
}

} // namespace expr_test
