// Doubles for the optimiser's tests: a database whose index, key and full-text answers are set
// per column name and which records every path the optimiser asks it for, and a condition node
// that offers scripted candidates for its FROM entries, as the predicate nodes do.
//
// Threads: test code, one thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/optim_candidate.h"
#include "engine/mgmt/vaccess.h"
#include "engine/support/mem_db.h"
#include "expr/expr.h"
#include "expr/field_value.h"
#include "expr/optim_key.h"

namespace engine_test {

// A path that delivers no rows; it only names its FROM entry.
class RecordedAccess : public VAccess {
  public:
    explicit RecordedAccess(const IdxHdl& occ) { ctx_.occ = occ; }
    int Start() override { return 1; }
    int Execute() override { return 1; }
    VAccessContext* Context() override { return &ctx_; }

  private:
    VAccessContext ctx_;
};

class OptimDb : public MemDb {
  public:
    OptimDb(const Catalog* catalog, std::vector<std::string>* calls)
        : MemDb(catalog, nullptr), calls_(calls) {}

    // Column name -> the answer of GetIndexRef; a column not listed is served by nothing.
    std::map<std::string, IndexRef> refs;
    // Column name -> full-text field number; a column not listed has none.
    std::map<std::string, int> fts;
    // The path factories answer null (a refused path) when set.
    bool refuse_paths = false;

    int GetIndexRef(const OptimKeyInfo& request, IndexRef* out) override;
    int GetFtsField(const FieldHdl& hdl, int* out1, int* out2) override;
    int FindFtsField(int table_idx, const char* name) override;
    VAccess* AddSeqAccess(const TableHdl& hdl, const IdxHdl& occ, int outer) override;
    VAccess* AddInAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) override;
    VAccess* AddLikeAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) override;
    VAccess* AddBetweenAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand,
                              int outer) override;
    VAccess* AddRelAccess(const TableHdl& hdl, const IdxHdl& occ, int relop, OptimCandidate* cand,
                          int outer) override;
    VAccess* AddFtsAccess(const TableHdl& hdl, const IdxHdl& occ, std::unique_ptr<FtsExprList>&& list,
                          int outer) override;

  private:
    // Records "<what> t<table> #<occ> <detail> oj=<outer>" and answers a new path.
    VAccess* Record(const std::string& what, const TableHdl& hdl, const IdxHdl& occ,
                    const std::string& detail, int outer);
    std::string FieldName(const FieldHdl& hdl);

    std::vector<std::string>* calls_;
};

// A condition that offers its scripted candidates to the optimiser for the FROM entry each names.
class OfferNode : public EXPR {
  public:
    OfferNode() : EXPR(Expr_NONE) {}

    // Offers a key over column of FROM entry occ (the column is created and kept by the node).
    OptimKeyInfo& Offer(int occ, int table_idx, int field_idx, const char* column, int op);

    int Copy(ExprPtr*, uint32_t) override { return -1; }
    void Reset(ParamSource*) override {}
    int Eval() override { return -1; }
    VAL_ENTRY* Result() override { return nullptr; }
    int DeriveInfo(FieldInfo*) override { return -1; }
    void Dump(char*, int*) override {}
    bool Optimize(QueryHooks* query, IdxHdl occ) override;

  private:
    struct Entry {
        int occ;
        std::unique_ptr<FIELD_VALUE> column;
        OptimKeyInfo key;
    };
    std::vector<std::unique_ptr<Entry>> offers_;
};

} // namespace engine_test
