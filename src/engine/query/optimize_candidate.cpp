// The candidates of one optimisation: which offered conditions a database can serve and how much
// each is worth. The score favours longer keys, direct access over an index over a chain, and
// equality over ranges; a LIKE counts only the literal characters its pattern starts with.
#include <algorithm>
#include <cstring>

#include "common/gdebug.h"
#include "engine/mgmt/host_records.h"
#include "engine/mgmt/vdb.h"
#include "engine/query/optimize_where.h"
#include "engine/query/query_spec.h"
#include "engine/util/panic.h"
#include "expr/expr_codes.h"
#include "expr/field_value.h"
#include "expr/optim_key.h"
#include "expr/predicates/like.h"

OptimRun& optim_run() {
    static OptimRun run;
    return run;
}

void ClearOptimCandidates() {
    OptimRun& run = optim_run();
    run.optim_candidates.clear();
    run.usable_cnt = 0;
    run.optim_counts.clear();
}

void QuerySpec::AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key) {
    ::AddOptimCandidate(occ, key);
}

namespace {

int BaseWeight(int op) {
    switch (op) {
    case Expr_REL_EQ:
    case Expr_REL_IN:
    case Expr_QUERY_SET:
        return 50;
    case Expr_REL_LT:
    case Expr_REL_LE:
    case Expr_REL_GT:
    case Expr_REL_GE:
        return 25;
    case Expr_REL_LIKE:
        return 40;
    case Expr_REL_BETWEEN:
        return 30;
    default:
        return 0;
    }
}

// The literal characters a pattern starts with, at most limit; an escaped character and its
// escape count as one.
int LiteralPrefix(const char* pattern, char escape, int limit) {
    int count = 0;
    for (const char* p = pattern; *p != '\0' && count < limit; p++) {
        if (escape != '\0' && *p == escape) {
            count++;
            if (p[1] == '\0')
                break;
            p++;
        } else if (*p == '%' || *p == '_') {
            break;
        } else {
            count++;
        }
    }
    return count;
}

int Score(const OptimKeyInfo& key, const IndexRef& r, int base) {
    int len = r.key_len;
    if ((key.flags & OptimKeyInfo::Key_PrefixLen) != 0)
        len = std::min(len, static_cast<int>(key.prefix_len));
    if (key.op == Expr_REL_LIKE) {
        if (key.value == nullptr || key.value->ExprType() != Expr_REL_LIKE)
            PANIC("optim->right->ExprType() == Expr_REL_LIKE");
        auto* like = static_cast<EXPR_REL_LIKE*>(key.value);
        if (const char* pattern = like->PatternText())
            len = std::min(len, LiteralPrefix(pattern, like->escape, len));
    }
    int bonus = r.key_item ? 20 : r.index_item ? 10 : 0;
    int s = len + bonus + base;
    if (r.weight > 0)
        s = (s * r.weight + 50) / 100;
    return s;
}

} // namespace

void AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key) {
    OptimRun& run = optim_run();
    const int base = BaseWeight(key.op);
    if (base == 0)
        return;
    // A computed column (a view's expression under its name) is held by no index and has no
    // stored field to look one up by.
    const bool computed = key.field != nullptr && key.field->ExprType() == Expr_REF;
    int fts_fldno = -1;
    int fts_out1 = 0;
    int fts_out2 = 0;
    if (key.op == Expr_REL_LIKE && key.occs.empty() && (FTSOptions & 1) == 0 && key.field != nullptr &&
        !computed)
        fts_fldno = run.db->GetFtsField(key.field->FieldId(), &fts_out1, &fts_out2);
    run.optim_counts[occ.occ] += 1;
    IndexRef r;
    const int usable = computed ? 0 : run.db->GetIndexRef(key, &r);
    if (usable == 0 && fts_fldno < 0) {
        gdebug_printf('O', 3, " -> no matching index, ignored");
        return;
    }
    auto c = std::make_unique<OptimCandidate>();
    c->occ = occ;
    c->op = key.op;
    c->key = key.field;
    c->other = key.value;
    c->dep_cnt = static_cast<int>(key.occs.size());
    c->deps = std::make_unique<IdxHdl[]>(key.occs.size());
    std::copy(key.occs.begin(), key.occs.end(), c->deps.get());
    c->flags = key.flags;
    c->ofs = key.aux;
    c->len = key.prefix_len;
    c->fts_fldno = fts_fldno;
    c->fts_max_len = fts_out1;
    c->fts_min_len = fts_out2;
    OptimCandidate* cand = c.get();
    run.optim_candidates.push_back(std::move(c));
    if (usable == 0)
        return;
    cand->flags |= Acc_HasIndex;
    run.usable_cnt++;
    cand->key_item = r.key_item;
    cand->set_info = r.set_info;
    cand->score = Score(key, r, base);
}
