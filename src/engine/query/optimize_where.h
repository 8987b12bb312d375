// The WHERE optimiser: for every FROM entry of a query it decides which access path reads it (a
// serial scan, a keyed path driven by one condition, a LIKE path or a full-text path) and in
// which order the entries are nested. The predicate nodes offer conditions an index could serve
// (QuerySpec::AddOptimCandidate); each offer is weighed against the database's answer
// (GetIndexRef); a greedy search tries every entry as the outermost one and keeps the best
// complete order; the paths of that order are created through the entries' databases.
//
// The executor hands its FROM entries over as OptimTable records and takes the created paths and
// the order back (OptimizeWhere).
//
// Threads: the candidate list, count map and current database are process-wide and unguarded;
// one optimisation runs at a time on the engine's one thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/mgmt/fts_expr_list.h"
#include "engine/mgmt/optim_candidate.h"
#include "engine/mgmt/vaccess.h"
#include "engine/util/handles.h"

class DbList;
class EXPR;
class QuerySpec;
class VDb;
struct OptimKeyInfo;

// One FROM entry as the optimiser reads it (hdl, name, from_idx, oj_dep, subquery, on) and fills it
// (db, access).
struct OptimTable {
    TableHdl hdl;
    const char* name = "";
    int from_idx = 0;
    int oj_dep = 0;        // 1 + the entry an outer-joined entry depends on; 0 for an inner entry
    bool subquery = false; // a FROM subquery: it has no database of its own
    VDb* db = nullptr;     // the database of hdl
    EXPR* on = nullptr;    // the ON condition of the outer join that brings the entry in
    std::unique_ptr<VAccess> access;
};

// One optimisation request: the query whose predicate nodes offer the candidates, its FROM
// entries, its conditions and the open databases; access_order is the answer.
struct OptimQuery {
    QuerySpec* query = nullptr;
    std::vector<OptimTable>* tables = nullptr;
    EXPR* where = nullptr;
    const DbList* dbs = nullptr; // the open databases: entries' databases, full-text table names
    std::vector<int> access_order;
};

// One position of a join path: the FROM entry (-1 when empty) and the candidate that drives it.
struct PathEntry {
    IdxHdl occ;
    OptimCandidate* cand = nullptr;
};

// The state of the run in progress.
struct OptimRun {
    std::vector<std::unique_ptr<OptimCandidate>> optim_candidates; // in the order of creation
    int usable_cnt = 0;                                            // candidates with Acc_HasIndex
    std::map<int, int> optim_counts; // FROM entry -> optimisable conditions seen on it
    VDb* db = nullptr;               // the database of the entry being optimised
};

OptimRun& optim_run();

// Frees every candidate, zeroes the counts and empties the map.
void ClearOptimCandidates();

// Weighs one request for FROM entry occ of the current database and records it, or ignores it.
void AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key);

// 0 with every table's db and access set and q->access_order filled; -1 with the status reported
// through qerr and the reason in q_info (no path created). An entry's db already set stays.
int OptimizeWhere(OptimQuery* q);

// The same for a compiled query: its entries get their paths (owned) and the query its
// access_order. A query without FROM entries or with one FROM subquery keeps an empty order.
int OptimizeWhere(QuerySpec* q);
