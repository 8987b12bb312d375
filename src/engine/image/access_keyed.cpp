// The keyed access paths of ImageDb6 driven by a comparison, a BETWEEN or an IN list or IN
// subquery, and their factories. A path delivers every record that can satisfy its condition and
// may deliver more (the WHERE removes them); a key that no record can match gives no rows.
#include <algorithm>
#include <cstring>

#include "common/gdebug.h"
#include "engine/image/access.h"
#include "engine/mgmt/optim_candidate.h"
#include "engine/util/panic.h"
#include "expr/expr_codes.h"
#include "expr/expr_multparam.h"
#include "expr/optim_key.h"
#include "expr/subquery/expr_query.h"
#include "expr/values/val_entry.h"

namespace {

// A key expression over the columns of outer FROM entries is evaluated only here: an outer level
// judges just the conditions whose columns are all loaded, so the join condition holding the
// expression has not run when the inner path starts.
int eval_key(EXPR* key) {
    return key->IsResultConst() ? 0 : key->Eval();
}

} // namespace

int ImageDb6::RelAccess::SetKey(EXPR* v, int rel_op) {
    if (!key_buf) {
        int room = std::max({key_len, key_buf_len, db->Column(fld).item->size});
        key_buf.reset(new char[static_cast<size_t>(room)]());
    }
    IndexOp& x = *index_op;
    x.key = key_buf.get();
    x.key_len = key_len;
    x.op = rel_op;
    bool lower = rel_op == 7 || rel_op == 8;
    bool floored = false;
    int r = db->ConvertKey(fld, v, key_buf.get(), key_len, lower ? &floored : nullptr);
    if (r == KeyConv_Null)
        return 1;
    if (key_kind == KeyKind_RowId) {
        // Record numbers start at 1; a number that is not one names no record.
        int32_t recno = 0;
        std::memcpy(&recno, key_buf.get(), 4);
        return r == KeyConv_Ok && recno > 0 ? 0 : 1;
    }
    if (rel_op == 5 || rel_op == 6)
        return 0; // below a bound: from the start of the index, no key sent
    if (r == KeyConv_Range && rel_op == 1)
        return 1;
    if (r != KeyConv_Ok) {
        // A bound that the item cannot hold: the whole index or key, which the WHERE filters.
        x.op = 0;
        return 0;
    }
    if (floored && rel_op == 7)
        x.op = 8;
    // A folded column's order between 'Z' and 'a' need not be the index's: read it all.
    if (case_fold && lower)
        x.op = 0;
    return 0;
}

int ImageDb6::RelAccess::Start() {
    Access::Start();
    if (eval_key(condition) != 0) {
        ctx.last_status = kAccEnd;
        return -1;
    }
    if (SetKey(condition, op) == 1) {
        ctx.last_status = kAccEnd;
        return 1;
    }
    return 0;
}

int ImageDb6::RelAccess::Execute() {
    if (CheckStart() == 1)
        return 1;
    KeyStep((ctx.flags & AccFlag_Start) != 0);
    return Finish();
}

int ImageDb6::BetweenAccess::Start() {
    Access::Start();
    auto* node = static_cast<EXPR_UNARY_MULTPARAM*>(condition);
    if (node->EvalParam() != 0) {
        ctx.last_status = kAccEnd;
        return -1;
    }
    VAL_ENTRY* lower = node->ParamValue(0);
    VAL_ENTRY* upper = node->ParamValue(1);
    if (lower == nullptr || upper == nullptr)
        return -1;
    if (upper->Null() || SetKey(lower, 8) == 1) {
        ctx.last_status = kAccEnd;
        return 1;
    }
    return 0;
}

int ImageDb6::InAccess::Start() {
    Access::Start();
    next_value = 0;
    seen.clear();
    // The path runs before any row is tested, so nothing has filled the subquery's values yet.
    int rc = condition->ExprType() == Expr_REL_IN
                 ? static_cast<EXPR_UNARY_MULTPARAM*>(condition)->EvalParam()
                 : static_cast<EXPR_QUERY_SET*>(condition)->LoadAccessValues();
    if (rc != 0) {
        ctx.last_status = kAccEnd;
        return -1;
    }
    return 0;
}

bool ImageDb6::InAccess::NextKey() {
    for (;;) {
        VAL_ENTRY* v = nullptr;
        if (condition->ExprType() == Expr_REL_IN) {
            auto* list = static_cast<EXPR_UNARY_MULTPARAM*>(condition);
            if (next_value >= list->count)
                return false;
            v = list->ParamValue(next_value++);
        } else {
            auto* sub = static_cast<EXPR_QUERY_SET*>(condition);
            if (next_value >= sub->CachedValueCount())
                return false;
            v = sub->GetCachedValue(next_value++);
        }
        if (v == nullptr)
            PANIC("val");
        if (SetKey(v, op) == 0)
            return true;
    }
}

int ImageDb6::InAccess::Execute() {
    if (CheckStart() == 1)
        return 1;
    bool dedup =
        condition->ExprType() != Expr_REL_IN || static_cast<EXPR_UNARY_MULTPARAM*>(condition)->count > 1;
    for (;;) {
        if (ctx.flags & AccFlag_Start) {
            if (!NextKey())
                break;
            KeyStep(true);
        } else {
            KeyStep(false);
        }
        if (ctx.last_status == 0) {
            ctx.flags &= ~AccFlag_Start;
            if (dedup && !seen.insert(ctx.recno).second)
                continue;
            return 0;
        }
        if (ctx.last_status != kAccEnd)
            return Finish(); // a failed scan ends the path
        ctx.flags |= AccFlag_Start;
    }
    NoRecord(kAccEnd);
    ctx.flags &= ~AccFlag_Start;
    return 1;
}

namespace {

void require_index(const OptimCandidate* cand) {
    if (cand == nullptr || !(cand->flags & Acc_HasIndex))
        PANIC("ctx.flags & Acc_HasIndex");
}

} // namespace

VAccess* ImageDb6::AddRelAccess(const TableHdl& hdl, const IdxHdl& occ, int relop, OptimCandidate* cand,
                                int outer) {
    require_index(cand);
    auto path = std::make_unique<RelAccess>(this, hdl, occ, outer);
    SetupIndexAccess(path.get(), hdl, occ, *cand);
    path->op = relop;
    path->condition = cand->other;
    path->case_fold = (cand->flags & OptimKeyInfo::Key_CaseFold) != 0;
    return path.release();
}

VAccess* ImageDb6::AddBetweenAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) {
    require_index(cand);
    auto path = std::make_unique<BetweenAccess>(this, hdl, occ, outer);
    SetupIndexAccess(path.get(), hdl, occ, *cand);
    path->op = 8;
    path->condition = cand->other;
    path->case_fold = (cand->flags & OptimKeyInfo::Key_CaseFold) != 0;
    return path.release();
}

VAccess* ImageDb6::AddInAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) {
    require_index(cand);
    EXPR* cond = cand->other;
    int op = 0;
    if (cond != nullptr && cond->ExprType() == Expr_REL_IN) {
        op = 1;
    } else if (cond != nullptr && cond->ExprType() == Expr_QUERY_SET) {
        // The comparison of the ANY subquery: <, <=, =, >=, > (cmp_type 1, 2, 3, 5, 6).
        static const int by_cmp[] = {0, 5, 6, 1, 0, 8, 7};
        int cmp = static_cast<EXPR_QUERY_SET*>(cond)->cmp_type;
        op = cmp >= 1 && cmp <= 6 ? by_cmp[cmp] : 0;
        if (op == 0)
            PANIC("AddInAccess unexpected op");
    } else {
        PANIC("AddInAccess unexpected ExprType");
    }
    auto path = std::make_unique<InAccess>(this, hdl, occ, outer);
    SetupIndexAccess(path.get(), hdl, occ, *cand);
    path->op = op;
    path->condition = cond;
    path->case_fold = (cand->flags & OptimKeyInfo::Key_CaseFold) != 0;
    return path.release();
}
