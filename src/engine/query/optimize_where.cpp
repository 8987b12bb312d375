// OptimizeWhere: the order of the optimisation steps, the cases without a search (no FROM entry,
// one FROM subquery, no condition) and the level-3 listing of the candidates.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/db_list.h"
#include "engine/query/optimize_steps.h"
#include "engine/query/query_spec.h"
#include "engine/util/qfail.h"
#include "expr/expr.h"
#include "expr/field_value.h"
#include "expr/fts/expr_fts.h"
#include "expr/optim_key.h"

// Runs the optimisation of one query from start to finish. OptimizeWhere handles the cases that
// need no search, then collects candidates, resolves the full-text conditions, searches the join
// order and creates the paths, in that order, as each step reads what the previous ones left.
// Candidates travel through the shared state of optim_run(), not through arguments. Failures found
// here go through OptimFail, which fills q_info before it reports the status.
int OptimFail(int status, const char* status_name, int line, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(q_info, Q_INFO_SIZE, fmt, ap);
    va_end(ap);
    gdebug_printf('O', 2, "%s", q_info);
    return qfail(status, status_name, "optim", line);
}

const char* CandKeyName(const OptimCandidate& c) {
    OptimKeyInfo key;
    // AddOptimCandidate filled c.key from the field of an OptimKeyInfo, so the cast restores its
    // original type.
    key.field = static_cast<FIELD_VALUE*>(c.key);
    return key.KeyName();
}

// Dependencies on entries 0 and 2 give "0,2"; a null candidate gives an empty text, which suits a
// position read sequentially.
std::string CandDeps(const OptimCandidate* c) {
    std::string text;
    for (int i = 0; c != nullptr && i < c->dep_cnt; i++) {
        if (i > 0)
            text += ",";
        text += std::to_string(c->deps[i].occ);
    }
    return text;
}

namespace {

void TraceCandidates(const OptimQuery& q, const FtsExprList& fts, int fts_table_idx) {
    const std::vector<OptimTable>& tables = *q.tables;
    OptimRun& run = optim_run();
    for (const auto& c : run.optim_candidates) {
        const OptimTable& t = tables[static_cast<size_t>(c->occ.occ)];
        // The lookup inserts nothing new, because AddOptimCandidate counts the condition before it
        // records the candidate.
        const int count = run.optim_counts[c->occ.occ];
        gdebug_printf('O', 3, "table [%d] %s, score = %d (%d + %d)", c->occ.occ, t.name, c->score + count,
                      c->score, count);
        gdebug_printf('O', 3, " op = %d", c->op);
        gdebug_printf('O', 3, " left = %s", CandKeyName(*c));
        gdebug_printf('O', 3, " depends = %d (%s)", c->dep_cnt, CandDeps(c.get()).c_str());
        if (t.oj_dep != 0)
            gdebug_printf('O', 3, " oj dep = [%d] %s", t.oj_dep - 1,
                          tables[static_cast<size_t>(t.oj_dep - 1)].name);
        if (c->fts_fldno >= 0)
            gdebug_printf('O', 3, " FTS fld# = %d", c->fts_fldno);
    }
    if (fts.conditions.empty())
        return;
    // With conditions present, ResolveFts has succeeded only by choosing an entry, so the index is
    // not -1 here.
    gdebug_printf('O', 3, "table [%d] %s, FTS", fts_table_idx,
                  tables[static_cast<size_t>(fts_table_idx)].name);
    int i = 0;
    for (EXPR_FTS* f : fts.conditions)
        gdebug_printf('O', 3, " [%d] fld#=%d '%s'", i++, f->Field().item_idx, f->FldName());
}

// A query that needs no search: no condition at all.
int WithoutCondition(OptimQuery* q) {
    std::vector<OptimTable>& tables = *q->tables;
    // Without any condition nothing relates two entries, so a join is refused instead of read as a
    // cross product.
    if (tables.size() > 1)
        return OPTIM_FAIL(Q_INVREL, "No WHERE condition but more than one table present");
    q->access_order = {0};
    gdebug_printf('O', 2, "Optim: Using sequential access");
    OptimTable& t = tables[0];
    if (t.db == nullptr)
        return 0;
    t.access.reset(t.db->AddSeqAccess(t.hdl, IdxHdl{0}, 0));
    if (!t.access)
        return q_status != 0 ? -1 : QFAIL(Q_FAILED, "optim");
    return 0;
}

void CollectCandidates(OptimQuery* q) {
    std::vector<OptimTable>& tables = *q->tables;
    for (size_t j = 0; j < tables.size(); j++) {
        OptimTable& t = tables[j];
        // A FROM subquery gets no candidates of its own, and the search appends entries only
        // through candidates, so in a join it can stand only outermost.
        if (t.db == nullptr)
            continue;
        // Optimize offers conditions that end in AddOptimCandidate, which asks this database for a
        // matching index, so it has to be set before the calls below.
        optim_run().db = t.db;
        const IdxHdl occ{static_cast<int>(j)};
        // The WHERE never serves an outer-joined entry; an ON condition serves only the entry its
        // join brings in.
        if (t.oj_dep == 0 && q->where != nullptr)
            q->where->Optimize(q->query, occ);
        if (t.oj_dep != 0 && t.on != nullptr)
            t.on->Optimize(q->query, occ);
    }
    optim_run().db = nullptr;
}

} // namespace

int OptimizeWhere(OptimQuery* q) {
    // A failed run returns without clearing its candidates, so leftovers are dropped here before
    // new ones are collected.
    ClearOptimCandidates();
    std::vector<OptimTable>& tables = *q->tables;
    if (tables.empty()) {
        gdebug_printf('O', 2, "OptimizeWhere: no FROM clause --> cannot optimize [qroptim:%d]", __LINE__);
        return 0;
    }
    if (tables.size() == 1 && tables[0].subquery) {
        gdebug_printf('O', 2, "OptimizeWhere FROM subquery --> cannot optimize [qroptim:%d]", __LINE__);
        return 0;
    }
    gdebug_printf('O', 2, "OptimizeWhere: table_cnt=%d [qroptim:%d]", static_cast<int>(tables.size()),
                  __LINE__);
    for (size_t i = 0; i < tables.size(); i++) {
        OptimTable& t = tables[i];
        gdebug_printf('O', 2, "tables[%d] %d %s", static_cast<int>(i), t.from_idx, t.name);
        if (t.db == nullptr && !t.subquery)
            t.db = q->dbs->At(t.hdl.db_idx);
    }
    // An ON condition alone is enough to need the search, since it can offer candidates without a
    // WHERE.
    bool any_on =
        std::any_of(tables.begin(), tables.end(), [](const OptimTable& t) { return t.on != nullptr; });
    if (q->where == nullptr && !any_on)
        return WithoutCondition(q);
    CollectCandidates(q);
    // One entry may go on without a usable index and be read sequentially. A join needs at least
    // one index-backed candidate; those with only a full-text field are not counted.
    if (optim_run().usable_cnt == 0 && tables.size() > 1)
        return OPTIM_FAIL(Q_INVREL, "Table relation not defined by WHERE clause");
    auto fts = std::make_unique<FtsExprList>();
    int fts_table_idx = -1;
    if (ResolveFts(q, fts.get(), &fts_table_idx) != 0)
        return -1;
    if (gdebug_enabled('O', 3))
        TraceCandidates(*q, *fts, fts_table_idx);
    std::vector<PathEntry> best = SearchJoinOrder(*q, fts_table_idx);
    // The search already rejects starts other than the full-text entry; this repeats the rule
    // before CreateAccesses, which would PANIC on a mismatch.
    if (best.empty() || (fts_table_idx >= 0 && best[0].occ.occ != fts_table_idx))
        return OPTIM_FAIL(Q_INVREL, "Unable to resolve table dependencies");
    if (CreateAccesses(q, best, fts_table_idx, &fts) != 0)
        return -1;
    // Cleared only after the paths exist, because the entries of best point into the candidate
    // list.
    ClearOptimCandidates();
    return 0;
}
