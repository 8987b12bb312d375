// The creation of the access paths of the chosen join order through the entries' databases,
// with the level-2 line that names each path and the level-3 lines that explain its position.
#include <cstdio>
#include <string>

#include "common/gdebug.h"
#include "engine/mgmt/vdb.h"
#include "engine/query/optimize_steps.h"
#include "engine/util/panic.h"
#include "engine/util/qfail.h"
#include "expr/expr_codes.h"
#include "expr/optim_key.h"
#include "expr/subquery/expr_query.h"

namespace {

// Turns the chosen join path into one access path per position, outermost first. CreateAccesses
// records the nesting order, then asks each entry's database for a full-text, keyed or sequential
// path; KeyedAccess chooses the call from the candidate's operator. Each new path is owned by its
// OptimTable, so a failure part-way can release them all together. Combinations that the earlier
// steps rule out end in PANIC.
struct RelCode {
    int op;
    int relop;
    const char* name;
};

// Operators listed here share AddRelAccess and differ only in the relop number passed; an operator
// that is not listed falls through to the switch in KeyedAccess.
constexpr RelCode kRelCodes[] = {
    {Expr_REL_EQ, 1, "EQ"}, {Expr_REL_LT, 5, "LT"}, {Expr_REL_LE, 6, "LE"},
    {Expr_REL_GT, 7, "GT"}, {Expr_REL_GE, 8, "GE"},
};

// Serves the trace lines only: an outer entry with a prefix length of 4 and no other flag gives ",
// OJ, LEN:4".
std::string Suffix(const OptimCandidate& c, bool outer) {
    std::string s;
    char buf[32];
    if (outer)
        s += ", OJ";
    if ((c.flags & OptimKeyInfo::Key_CaseFold) != 0)
        s += ", CI";
    if ((c.flags & 4) != 0) {
        std::snprintf(buf, sizeof buf, ", OFS:%d", c.ofs);
        s += buf;
    }
    if ((c.flags & OptimKeyInfo::Key_PrefixLen) != 0) {
        std::snprintf(buf, sizeof buf, ", LEN:%d", c.len);
        s += buf;
    }
    return s;
}

// The path of a candidate's condition.
VAccess* KeyedAccess(int k, OptimTable& t, const IdxHdl& occ, OptimCandidate& c, int outer) {
    const std::string sfx = Suffix(c, outer != 0);
    const char* key = CandKeyName(c);
    // A candidate without an index is recorded only when its LIKE column has a full-text field, so
    // here a missing index implies both LIKE and fts_fldno >= 0. A LIKE that has an index also
    // takes this branch.
    if ((c.flags & Acc_HasIndex) == 0 || c.op == Expr_REL_LIKE) {
        if (c.op != Expr_REL_LIKE)
            PANIC("ctx->op == Expr_REL_LIKE");
        if ((c.flags & Acc_HasIndex) == 0 && c.fts_fldno < 0)
            PANIC("ctx->fts_fldno >= 0");
        gdebug_printf('O', 2, "Optim %d: AddLikeAccess (%s.%s, #%d%s)", k, t.name, key, occ.occ, sfx.c_str());
        return t.db->AddLikeAccess(t.hdl, occ, &c, outer);
    }
    // AddOptimCandidate looks up a full-text field for LIKE alone, so a field number on another
    // operator means the candidate is inconsistent.
    if (c.fts_fldno >= 0)
        PANIC("ctx->op == Expr_REL_LIKE");
    for (const RelCode& r : kRelCodes) {
        if (r.op != c.op)
            continue;
        gdebug_printf('O', 2, "Optim %d: AddRelAccess %s (%s.%s, #%d%s)", k, r.name, t.name, key, occ.occ,
                      sfx.c_str());
        return t.db->AddRelAccess(t.hdl, occ, r.relop, &c, outer);
    }
    switch (c.op) {
    case Expr_REL_BETWEEN:
        gdebug_printf('O', 2, "Optim %d: AddBetweenAccess (%s.%s, #%d%s)", k, t.name, key, occ.occ,
                      sfx.c_str());
        return t.db->AddBetweenAccess(t.hdl, occ, &c, outer);
    case Expr_REL_IN:
    case Expr_QUERY_SET: {
        const bool any = c.op == Expr_QUERY_SET;
        // The path reads the subquery's cached values instead of testing its rows.
        if (any)
            static_cast<EXPR_QUERY_SET*>(c.other)->opt_flag = true;
        gdebug_printf('O', 2, "Optim %d: AddInAccess %s%s(%s.%s, #%d%s)", k, any ? "ANY " : "",
                      any ? "EQ " : "", t.name, key, occ.occ, sfx.c_str());
        return t.db->AddInAccess(t.hdl, occ, &c, outer);
    }
    default:
        PANIC("Unknown relation node");
    }
}

void TracePosition(const OptimQuery& q, int k, const PathEntry& e) {
    const std::vector<OptimTable>& tables = *q.tables;
    const OptimTable& t = tables[static_cast<size_t>(e.occ.occ)];
    // An outermost entry without a candidate counts as 1, the same base that PathSearch::Score
    // uses.
    const int score = e.cand != nullptr ? e.cand->score : (k == 0 ? 1 : 0);
    auto it = optim_run().optim_counts.find(e.occ.occ);
    // Conditions weigh more the further out their entry stands: with 3 entries, 2 conditions at
    // position 1 give 2 * (3 - 1) = 4, so a candidate score of 60 is traced as 64 (60 + 4).
    const int x =
        (it == optim_run().optim_counts.end() ? 0 : it->second) * (static_cast<int>(tables.size()) - k);
    gdebug_printf('O', 3, " table [%d] %s, score = %d (%d + %d)", e.occ.occ, t.name, score + x, score, x);
    gdebug_printf('O', 3, "  depends = %d (%s)", e.cand != nullptr ? e.cand->dep_cnt : 0,
                  CandDeps(e.cand).c_str());
    if (t.oj_dep != 0)
        gdebug_printf('O', 3, "  oj dep = [%d] %s", t.oj_dep - 1,
                      tables[static_cast<size_t>(t.oj_dep - 1)].name);
}

// Clears every entry, including those not reached yet, whose empty pointer makes the reset a
// no-op.
void DropAccesses(OptimQuery* q) {
    for (OptimTable& t : *q->tables)
        t.access.reset();
}

} // namespace

int CreateAccesses(OptimQuery* q, const std::vector<PathEntry>& path, int fts_table_idx,
                   std::unique_ptr<FtsExprList>* list) {
    std::vector<OptimTable>& tables = *q->tables;
    q->access_order.clear();
    // The order lists every position, also that of a FROM subquery, which gets no access path
    // below.
    for (const PathEntry& e : path)
        q->access_order.push_back(e.occ.occ);
    for (size_t i = 0; i < path.size(); i++) {
        const int k = static_cast<int>(i);
        const PathEntry& e = path[i];
        OptimTable& t = tables[static_cast<size_t>(e.occ.occ)];
        const int outer = t.oj_dep != 0 ? 1 : 0;
        if (t.db == nullptr)
            continue; // a FROM subquery reads through its own query
        VAccess* access = nullptr;
        // The full-text entry has to be outermost; meeting it at a later position is a PANIC, not
        // a fallback to another kind of path.
        if (fts_table_idx >= 0 && k == 0) {
            if (fts_table_idx != e.occ.occ)
                PANIC("fts_table_idx == occ.occ_idx");
            if (!*list)
                PANIC("fts_expr_list");
            gdebug_printf('O', 2, "Optim %d: AddFtsAccess (%s, #%d, %d)", k, t.name, e.occ.occ, outer);
            access = t.db->AddFtsAccess(t.hdl, e.occ, std::move(*list), outer);
        } else if (fts_table_idx == e.occ.occ) {
            PANIC("fts_table_idx != occ.occ_idx");
        } else if (e.cand != nullptr) {
            // The candidate is still owned by the run's list, so that list must not be cleared
            // before this loop ends.
            access = KeyedAccess(k, t, e.occ, *e.cand, outer);
        } else {
            // Only the outermost position can lack a candidate, because the search appends every
            // later entry through one.
            gdebug_printf('O', 2, "Optim %d: AddSeqAccess (%s, #%d, %d)", k, t.name, e.occ.occ, outer);
            access = t.db->AddSeqAccess(t.hdl, e.occ, outer);
        }
        if (access == nullptr) {
            DropAccesses(q);
            // A status already set is left as it is; the general Q_FAILED is reported only when
            // none is set.
            return q_status != 0 ? -1 : QFAIL(Q_FAILED, "optim");
        }
        t.access.reset(access);
        TracePosition(*q, k, e);
    }
    return 0;
}
