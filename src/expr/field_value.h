// Column references. A FIELD_VALUE stands for one column of a query (or a named expression: a
// view column or a select-list alias) and holds that column's value for the current row, which
// the access paths load. Trees never hold it directly: every use is a FIELD_LINK to it, so all
// uses share one value and one load.
//
// Ownership: a column is owned by its strong links and deleted with the last one, until a holder
// outside the trees takes it over with WeakenLinks; then the links turn weak and the column lives
// while a holder reference (ref_unlinked) or a weak link remains, so a tree evaluated after its
// holder let go reads a stale value, never freed memory.
//
// Threads: as every node, one thread per tree.
#pragma once

#include <vector>

#include "engine/util/panic.h"
#include "expr/expr.h"
#include "expr/values/val_entry.h"

class FIELD_LINK;

class FIELD_VALUE : public EXPR {
  public:
    // An unresolved stored column.
    FIELD_VALUE();
    ~FIELD_VALUE() override;

    ValPtr* ResultAddr() override { return &result; }
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override;
    void Reset(ParamSource* params) override;
    int Eval() override;
    VAL_ENTRY* Result() override;
    int DeriveInfo(FieldInfo* info) override;
    bool IsResultConst() override;
    // The named expression; a stored column has none, and asking for it panics.
    int32_t ChildCount() override { return 1; }
    EXPR* Child(int32_t idx) override;
    // Where a stored column answers for itself: it needs its row's data until the row is loaded,
    // refers to its own FROM entry and lists that entry; only a named column lists its fields.
    bool NeedsFieldData() override;
    bool RefersToOcc(const IdxHdl* occ) override;
    void SetupFieldList(std::vector<FIELD_VALUE*>& list) override;
    void SetupOccList(std::vector<IdxHdl>& list) override;
    // A column is never correlated itself, whatever its named expression reads: the outer
    // references of a query are its links to the enclosing query's columns.
    bool IsCorrelated() override { return false; }
    ExprPtr Rewrite(EXPR* parent) override;
    bool Optimize(QueryHooks* query, IdxHdl occ) override;
    bool GetKeyInfo(OptimKeyInfo*, IdxHdl) override { return false; }
    // Answers a new strong link to this column; the column stays outside the tree.
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    // Removes a strong link; the column is deleted when nothing holds it any more.
    void RemoveFromLinkList(FIELD_LINK* link);
    // A holder outside the trees takes one reference; the first one turns every link weak.
    void WeakenLinks();
    // The holder gives its reference back.
    void ReleaseUnlinked();
    bool IsLinked() const { return ref_count != 0; }
    // Attaches a computed expression (the column becomes Expr_REF) or an alias link / nothing
    // (Expr_FIELD); the links follow. A shared expression is not owned.
    void SetExpr(EXPR* node, bool shared);
    // Makes this stored column one of a FROM subquery's: it takes the value column (the
    // subquery's result expression, not owned) holds for each row the subquery fetches, and hdl
    // and occ tell it apart from the subquery's other columns.
    void ReadFrom(EXPR* column, FieldHdl hdl, IdxHdl occ);
    // A column of a FROM subquery (ReadFrom): the value its source holds now, as a record's
    // field is loaded. Status.
    int LoadFromSource();

    // Through the alias chain, at the stored column (inline for a stored column itself: the
    // access paths ask them for every column of every row).
    FieldHdl& FieldId() { return IsStored() ? fld_hdl : Stored()->fld_hdl; }
    void SetFieldId(FieldHdl hdl);
    IdxHdl& OccIdx() { return IsStored() ? occ_idx : Stored()->occ_idx; }
    void SetOccIdx(IdxHdl occ);
    FieldInfo& FldInfo() { return IsStored() ? fld_info : Stored()->fld_info; }
    using EXPR::SetInfo;
    // Stores the column's description and creates its NULL result; answers the result.
    VAL_ENTRY* SetInfo(const FieldInfo& info);
    // Readies the stored column for a new row's value; answers its result.
    VAL_ENTRY* PrepareResult();
    // PrepareResult of a stored column whose own value is an Int that no forced type converts,
    // inline (a fetch loads most columns so); null when the column is not one, nothing readied.
    INT_VAL_ENTRY* PrepareOwnInt();
    // Whether a and b stand for the same column of the same FROM entry.
    static bool SameField(FIELD_VALUE* a, FIELD_VALUE* b);
    // Result and Eval of a stored column (no expr), inline: every link asks them on every row.
    VAL_ENTRY* StoredResult() {
        if (result == nullptr)
            PANIC("result");
        return result.get();
    }
    int EvalStored() {
        StoredResult()->evaluated = true;
        return 0;
    }

    std::vector<FIELD_LINK*> links; // the strong links (not owned)
    int32_t ref_count = 0;          // entries of links
    int32_t link_max = 0;           // room in links
    int32_t ref_unlinked = 0;       // holder references outside the links
    int32_t weak_count = 0;         // weak links that still point here
    // The expression belongs to another holder and other columns carry it too: its links
    // evaluate it again on every use.
    bool expr_shared = false;
    EXPR* expr = nullptr; // the named expression or alias link; null for a stored column
    // The FROM subquery's result expression a stored column takes its values from (ReadFrom);
    // null for a database field.
    EXPR* source = nullptr;
    FIELD_VALUE* copy = nullptr;
    FieldInfo fld_info;
    FieldHdl fld_hdl;
    IdxHdl occ_idx;
    bool value_loaded = false;
    // The level at which the built tree holds the column's link (1 for a root), for the parser's
    // depth bound when an expression is attached later; 0 when no build placed it.
    int32_t tree_level = 0;
    // No strong link has set its marks since they were last cleared: the links of a column that
    // thousands of links reach each reset the column for a new execution, and only the first has
    // marks to clear.
    bool marks_clear = false;

  private:
    friend class FIELD_LINK;
    ExprPtr expr_owned; // holds expr unless expr_shared
    // A stored column that is not an alias: the end of its own chain.
    bool IsStored() const { return expr == nullptr && meta.expr_type == Expr_FIELD; }
    // The stored column at the end of the alias chain.
    FIELD_VALUE* Stored();
    void AddLink(FIELD_LINK* link);
    // Removes link, found at pos of the strong links, without touching its own record of a place.
    void RemoveLinkAt(FIELD_LINK* link, int32_t pos);
    // Deletes the column when no strong link, holder or weak link is left.
    void DeleteIfFree();
    void ClearLinkMarks();
};

class FIELD_LINK : public EXPR {
  public:
    FIELD_LINK(FIELD_VALUE* target, uint16_t kind);
    ~FIELD_LINK() override;

    ValPtr* ResultAddr() override { return &result; }
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override;
    void Reset(ParamSource* params) override;
    // A link has no operands: each walk here follows the linked column only as far as the link
    // is strong and the column (a stored one or a named one) lets it, which no operand walk does.
    void ResetCalc(bool combine) override;
    void ClearCalcDone() override;
    int Eval() override;
    VAL_ENTRY* Result() override;
    int DeriveInfo(FieldInfo* info) override;
    bool IsConstExpr() override;
    bool IsResultConst() override;
    bool HasFieldRef() override;
    bool NeedsFieldData() override;
    bool RefersToOcc(const IdxHdl* occ) override;
    bool IsCorrelated() override { return false; }
    void SetupFieldList(std::vector<FIELD_VALUE*>& list) override;
    void SetupOccList(std::vector<IdxHdl>& list) override;
    void SetupCalcList(std::vector<EXPR_UNARY_CALC*>& list) override;
    EXPR* DistinctCalcExpr() override;
    bool SetupFtsList(FtsList& list, FtsSetupState* state) override;
    ExprPtr Rewrite(EXPR* parent) override;
    bool Optimize(QueryHooks* query, IdxHdl occ) override;
    // A strong link to a column of occ is a key column: key->field is the linked column.
    bool GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    // Re-points a strong link; the previous target loses it.
    void SetTarget(FIELD_VALUE* target);
    // The stored column behind the link and its alias chain.
    static FIELD_VALUE* Target(FIELD_LINK* link);

    FIELD_VALUE* link = nullptr;
    int32_t link_pos = -1; // its place in the strong links of its column; -1 when it has none
    bool weak_link = false;
    bool link_evaluated = false;
    bool link_converted = false;

    // Eval then Result of a link to a stored column whose value is taken as it is (no conversion,
    // no result of the link's own), inline: an aggregate's operand on every grouped row. Null,
    // with nothing done, for any other link (the general calls then serve it).
    VAL_ENTRY* EvalStoredValue();

  private:
    FIELD_VALUE& To();
};

inline VAL_ENTRY* FIELD_LINK::EvalStoredValue() {
    FIELD_VALUE* col = link;
    if (col == nullptr || col->expr != nullptr || result != nullptr || col->result == nullptr)
        return nullptr;
    VAL_ENTRY* value = col->result.get();
    const auto forced = static_cast<FieldType>(meta.info_type);
    if (forced != FldType_Invalid && value->ValType() != forced)
        return nullptr;
    // As IsResultConst and Eval leave the marks: a value loaded since the link's last Eval readies
    // the column first.
    if (!link_evaluated || !value->evaluated) {
        if (link_evaluated)
            col->PrepareResult();
        value->evaluated = true;
        link_evaluated = true;
        col->marks_clear = false;
    }
    return resolve_param(value);
}

inline void FIELD_VALUE::ClearLinkMarks() {
    if (marks_clear)
        return;
    marks_clear = true;
    for (FIELD_LINK* link : links) {
        link->link_evaluated = false;
        link->link_converted = false;
    }
}

inline INT_VAL_ENTRY* FIELD_VALUE::PrepareOwnInt() {
    VAL_ENTRY* held = result.get();
    if (!IsStored() || held == nullptr || held->ValType() != FldType_Int || fld_info.type != FldType_Int ||
        (meta.info_type != FldType_Invalid && meta.info_type != FldType_Int))
        return nullptr;
    ClearLinkMarks();
    value_loaded = false;
    return static_cast<INT_VAL_ENTRY*>(held);
}
