// The optimiser's doubles: scripted answers and recorded path requests.
#include "engine/query/optim_double.h"

#include "engine/mgmt/fts_expr_list.h"
#include "engine/query/query_spec.h"
#include "engine/util/field_info.h"

namespace engine_test {

// Plays the database and the condition node for the optimiser's tests. Index and full-text
// questions are answered from maps keyed by column name, which FieldName finds for a field handle,
// giving "?" if there is none. The path factories go through Record, which adds a line to the
// caller's list and returns a path without rows. On the other side, Offer stores candidates in an
// OfferNode, and Optimize later hands the query those of the FROM entry it asks about.
std::string OptimDb::FieldName(const FieldHdl& hdl) {
    FieldInfo info;
    if (GetFieldInfo(hdl, &info) != 0 || info.name == nullptr)
        return "?";
    return info.name;
}

int OptimDb::GetIndexRef(const OptimKeyInfo& request, IndexRef* out) {
    auto it = refs.find(request.KeyName());
    if (it == refs.end())
        return 0;
    *out = it->second;
    return 1;
}

// Returns the number listed for the column and derives both out values from it: a column listed
// with 3 returns 3 and sets 103 and 203, so the three can be told apart. Without an entry it
// returns -1 and leaves the out values untouched.
int OptimDb::GetFtsField(const FieldHdl& hdl, int* out1, int* out2) {
    auto it = fts.find(FieldName(hdl));
    if (it == fts.end())
        return -1;
    *out1 = 100 + it->second;
    *out2 = 200 + it->second;
    return it->second;
}

// The map knows no tables, so the column must also exist in the given table to count.
int OptimDb::FindFtsField(int table_idx, const char* name) {
    auto it = fts.find(name);
    if (it == fts.end() || FindField(table_idx, name, 0) < 0)
        return -1;
    return it->second;
}

VAccess* OptimDb::Record(const std::string& what, const TableHdl& hdl, const IdxHdl& occ,
                         const std::string& detail, int outer) {
    // Recorded before the refusal is checked, so a refused request appears in the list too. A
    // sequential scan of table 0 for entry 1 reads "seq t0 #1 - oj=0".
    calls_->push_back(what + " t" + std::to_string(hdl.table_idx) + " #" + std::to_string(occ.occ) + " " +
                      detail + " oj=" + std::to_string(outer));
    if (refuse_paths)
        return nullptr;
    return new RecordedAccess(occ);
}

namespace {

std::string KeyOf(const OptimCandidate* c) {
    // The cast is unchecked: a candidate passed to these factories must have a FIELD_VALUE as its
    // key, with its name set.
    return static_cast<FIELD_VALUE*>(c->key)->FldInfo().name;
}

} // namespace

VAccess* OptimDb::AddSeqAccess(const TableHdl& hdl, const IdxHdl& occ, int outer) {
    return Record("seq", hdl, occ, "-", outer);
}

VAccess* OptimDb::AddInAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) {
    return Record("in", hdl, occ, KeyOf(cand), outer);
}

VAccess* OptimDb::AddLikeAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) {
    return Record("like", hdl, occ, KeyOf(cand) + " fts=" + std::to_string(cand->fts_fldno), outer);
}

VAccess* OptimDb::AddBetweenAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) {
    return Record("between", hdl, occ, KeyOf(cand), outer);
}

VAccess* OptimDb::AddRelAccess(const TableHdl& hdl, const IdxHdl& occ, int relop, OptimCandidate* cand,
                               int outer) {
    return Record("rel" + std::to_string(relop), hdl, occ, KeyOf(cand), outer);
}

VAccess* OptimDb::AddFtsAccess(const TableHdl& hdl, const IdxHdl& occ, std::unique_ptr<FtsExprList>&& list,
                               int outer) {
    // The count is taken first because the reset frees the list, which also leaves the caller's
    // pointer empty.
    const size_t n = list->conditions.size();
    list.reset();
    return Record("fts", hdl, occ, std::to_string(n), outer);
}

// Each entry is allocated on its own, so the returned reference stays valid while further offers
// are added, and a test can still adjust the key before Optimize runs. The key points at the
// column in the same entry, so both live as long as the node.
OptimKeyInfo& OfferNode::Offer(int occ, int table_idx, int field_idx, const char* column, int op) {
    auto e = std::make_unique<Entry>();
    e->occ = occ;
    e->column = std::make_unique<FIELD_VALUE>();
    e->column->SetFieldId(FieldHdl{0, table_idx, field_idx, -1});
    e->column->FldInfo().SetOwner(1);
    e->column->FldInfo().SetName(column);
    e->key.field = e->column.get();
    e->key.op = op;
    offers_.push_back(std::move(e));
    return offers_.back()->key;
}

bool OfferNode::Optimize(QueryHooks* query, IdxHdl occ) {
    for (const auto& e : offers_)
        if (e->occ == occ.occ)
            query->AddOptimCandidate(occ, e->key);
    return true;
}

} // namespace engine_test
