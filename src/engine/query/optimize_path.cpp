// The join-order search: every FROM entry is tried as the outermost one; sweeps over the
// candidates append the entries whose conditions can be evaluated from the entries already in the
// path, and the best-scoring complete path wins (the earlier start on a tie).
#include "common/gdebug.h"
#include "engine/query/optimize_steps.h"

namespace {

// Finds the nesting order by a greedy search that is repeated for every possible outermost entry.
// SearchJoinOrder calls Try for each start; Try calls Sweep until the path is complete or a pass
// appends nothing, and Score rates a complete path. A path is a vector of full length whose first
// n positions are filled, and PositionOf and DepsBefore look only at the part they are given. Its
// entries point to candidates owned by the run, so they are valid only until the candidate list is
// cleared.
int PositionOf(const std::vector<PathEntry>& path, int n, int occ) {
    for (int p = 0; p < n; p++)
        if (path[static_cast<size_t>(p)].occ.occ == occ)
            return p;
    return -1;
}

// Whether every dependency of c is at a position before limit.
bool DepsBefore(const std::vector<PathEntry>& path, int limit, const OptimCandidate& c) {
    // A candidate without dependencies passes even with limit 0, which is how a comparison with a
    // constant can drive the outermost entry.
    for (int i = 0; i < c.dep_cnt; i++)
        if (PositionOf(path, limit, c.deps[i].occ) < 0)
            return false;
    return true;
}

class PathSearch {
  public:
    explicit PathSearch(const OptimQuery& q)
        : tables_(*q.tables), cnt_(static_cast<int>(q.tables->size())), run_(optim_run()) {}

    // The score of the complete path from start s, or -1 when it aborts.
    int Try(int s, int fts_table_idx, std::vector<PathEntry>* path) {
        path->assign(static_cast<size_t>(cnt_), PathEntry{});
        (*path)[0].occ.occ = s;
        int n = 1;
        gdebug_printf('O', 3, "*** Path #%d", s);
        if (s == fts_table_idx) {
            gdebug_printf('O', 3, "  [0] table [%d] %s, FTS", s, Name(s));
        } else {
            const int c = Count(s) * cnt_;
            gdebug_printf('O', 3, "  [0] table [%d] %s, score = %d (1 + %d)", s, Name(s), c + 1, c);
        }
        if (fts_table_idx >= 0 && s != fts_table_idx) {
            gdebug_printf('O', 3, " -> aborted (FTS dep mismatch)");
            return -1;
        }
        // An outer-joined entry needs the entry it depends on before it, so it cannot start a
        // path.
        if (tables_[static_cast<size_t>(s)].oj_dep != 0) {
            gdebug_printf('O', 3, " -> aborted (OJ dep mismatch)");
            return -1;
        }
        // Every pass that returns true has appended an entry, so the loop ends; a pass that only
        // swaps candidates returns false.
        while (Sweep(path, &n) && n < cnt_) {
        }
        // A single entry is complete from the start, even without a candidate, and then gets a
        // sequential path.
        if (n < cnt_) {
            gdebug_printf('O', 3, " -> aborted");
            return -1;
        }
        return Score(*path);
    }

  private:
    const char* Name(int occ) const { return tables_[static_cast<size_t>(occ)].name; }
    int Count(int occ) const {
        auto it = run_.optim_counts.find(occ);
        return it == run_.optim_counts.end() ? 0 : it->second;
    }

    // One pass over the candidates; true when an entry was appended.
    bool Sweep(std::vector<PathEntry>* path, int* n) {
        bool progress = false;
        for (const auto& owned : run_.optim_candidates) {
            OptimCandidate& c = *owned;
            if (!DepsBefore(*path, *n, c))
                continue;
            const int oj_dep = tables_[static_cast<size_t>(c.occ.occ)].oj_dep;
            if (oj_dep != 0 && PositionOf(*path, *n, oj_dep - 1) < 0)
                continue;
            int k = PositionOf(*path, *n, c.occ.occ);
            char mark = '>';
            if (k >= 0) {
                PathEntry& at = (*path)[static_cast<size_t>(k)];
                // An entry already placed keeps its position and takes a new candidate only for a
                // strictly higher score. The dependencies must lie before k, not merely before n,
                // or the condition would need values from an entry nested deeper.
                if ((at.cand != nullptr && at.cand->score >= c.score) || !DepsBefore(*path, k, c))
                    continue;
                at.cand = &c;
            } else {
                // The count grows within the pass, so later candidates in the list can already
                // depend on this entry.
                k = (*n)++;
                (*path)[static_cast<size_t>(k)] = PathEntry{c.occ, &c};
                mark = '+';
                progress = true;
            }
            const int x = Count(c.occ.occ) * (cnt_ - k);
            gdebug_printf('O', 3, " %c[%d] table [%d] %s (%s), score = %d (%d + %d)", mark, k, c.occ.occ,
                          Name(c.occ.occ), CandKeyName(c), c.score + x, c.score, x);
        }
        return progress;
    }

    // Example with 2 entries and one condition on each: no candidate at position 0, and one
    // scoring 60 with one dependency at position 1. Then w = 1 + 60 * 1 = 61, x = 1 * 2 + 1 * 1 =
    // 3, and the total is 64. Past position 0, a candidate without dependencies adds nothing to w.
    int Score(const std::vector<PathEntry>& path) const {
        int w = path[0].cand != nullptr ? path[0].cand->score : 1;
        int x = 0;
        for (int p = 0; p < cnt_; p++) {
            const PathEntry& e = path[static_cast<size_t>(p)];
            if (p >= 1 && e.cand != nullptr)
                w += e.cand->score * e.cand->dep_cnt;
            x += Count(e.occ.occ) * (cnt_ - p);
        }
        gdebug_printf('O', 3, " -> score = %d (%d + %d)", w + x, w, x);
        return w + x;
    }

    const std::vector<OptimTable>& tables_;
    const int cnt_;
    OptimRun& run_;
};

} // namespace

std::vector<PathEntry> SearchJoinOrder(const OptimQuery& q, int fts_table_idx) {
    PathSearch search(q);
    std::vector<PathEntry> best;
    std::vector<PathEntry> path;
    int best_score = 0;
    for (int s = 0; s < static_cast<int>(q.tables->size()); s++) {
        const int score = search.Try(s, fts_table_idx, &path);
        if (score >= 0 && (best.empty() || score > best_score)) {
            best = path;
            best_score = score;
        }
    }
    return best;
}
