// Doubles of the query and the statement that expression nodes call (expr/query_hooks.h), in
// place of the engine's: a subquery that serves the values of a vector, a recorder of
// index-access candidates, and a statement with parameters.
//
// Threads: test-only, one thread.
#pragma once

#include <vector>

#include "engine/util/field_info.h"
#include "engine/util/handles.h"
#include "expr/optim_key.h"
#include "expr/query_hooks.h"
#include "expr/values/val_entry.h"

namespace expr_test {

// One call of AddOptimCandidate: the FROM entry asked for and a copy of the offered record.
struct OfferedCandidate {
    IdxHdl occ;
    OptimKeyInfo key;
};

// A query whose subquery hooks serve rows (the first column's values) from a vector and which
// records the index-access candidates offered to it.
class SubqueryDouble final : public QueryHooks {
  public:
    SubqueryDouble() = default;
    SubqueryDouble(const SubqueryDouble&) = delete;
    SubqueryDouble& operator=(const SubqueryDouble&) = delete;

    QueryHooks* spec() { return this; }

    int SubqueryFirst(VAL_ENTRY** out) override;
    int SubqueryNext(VAL_ENTRY** out) override;
    bool LinksUnchanged() override { return links_loaded; }
    int GetFirstColumnInfo(FieldInfo* info) override;
    bool IsCorrelated() const override { return correlated; }
    void AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key) override;

    std::vector<ValPtr> rows;                 // first column value of each row
    FieldInfo first_info;                     // GetFirstColumnInfo copies it
    bool correlated = false;                  // the correlated mark
    bool links_loaded = true;                 // LinksUnchanged answers it
    int fail_status = 0;                      // nonzero: SubqueryFirst/Next fail with it
    bool open = false;                        // between a successful SubqueryFirst and the end of data
    int first_calls = 0;                      // SubqueryFirst calls
    int fetches = 0;                          // rows handed out
    size_t pos = 0;                           // next row
    std::vector<OfferedCandidate> candidates; // AddOptimCandidate's calls, in order

  private:
    // The current row's value, or the end of data (an uncorrelated subquery is then closed).
    int Serve(VAL_ENTRY** out);
};

// A statement whose parameters (1-based) are the values of a vector; GetParamValue hands out a
// copy. With executing false it fails as a statement outside its execution does.
class ParamStmt final : public ParamSource {
  public:
    int GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) override;

    std::vector<ValPtr> params;
    bool executing = true;
};

} // namespace expr_test
