// FIELD_LINK: one use of a column in a tree, with its own forced type.
#include <new>

#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/field_value.h"
#include "expr/optim_key.h"

namespace {

uint16_t link_kind(const FIELD_VALUE* col, const char* panic_text) {
    if (col->ExprType() == Expr_FIELD)
        return Expr_FIELD_LINK;
    if (col->ExprType() == Expr_REF)
        return Expr_REF_LINK;
    PANIC(panic_text);
}

} // namespace

FIELD_LINK::FIELD_LINK(FIELD_VALUE* target, uint16_t kind) : EXPR(kind) {
    if (target == nullptr)
        PANIC("plink");
    SetTarget(target);
}

FIELD_LINK::~FIELD_LINK() {
    result.reset();
    if (link == nullptr)
        return;
    if (!weak_link) {
        link->RemoveFromLinkList(this);
    } else {
        link->weak_count--;
        link->DeleteIfFree();
    }
}

FIELD_VALUE& FIELD_LINK::To() {
    if (link == nullptr)
        PANIC("link");
    return *link;
}

void FIELD_LINK::SetTarget(FIELD_VALUE* target) {
    if (target == nullptr)
        PANIC("plink");
    if (weak_link)
        PANIC("!weak_link");
    if (target == link)
        return;
    // The new column holds the link before the old one lets it go: the old one may be all that
    // keeps the new one alive. The link's place in the old one's list is then only known here.
    const int32_t previous_pos = link_pos;
    target->AddLink(this);
    FIELD_VALUE* previous = link;
    link = target;
    link_evaluated = false;
    if (previous != nullptr)
        previous->RemoveLinkAt(this, previous_pos);
}

FIELD_VALUE* FIELD_LINK::Target(FIELD_LINK* start) {
    FIELD_LINK* at = start;
    for (;;) {
        if (at->link == nullptr)
            PANIC("link");
        if (at->link->ExprType() != Expr_FIELD)
            PANIC("link->ExprType() == Expr_FIELD");
        if (at->weak_link)
            PANIC("!weak_link");
        FIELD_VALUE* col = at->link;
        if (col->expr == nullptr)
            return col;
        if (col->expr->ExprType() != Expr_FIELD_LINK)
            PANIC("link->Expr()->ExprType() == Expr_FIELD_LINK");
        at = static_cast<FIELD_LINK*>(col->expr);
    }
}

int FIELD_LINK::Copy(ExprPtr* out, uint32_t mode) {
    FIELD_VALUE& col = To();
    if (weak_link)
        PANIC("!weak_link");
    FIELD_VALUE* target = &col;
    uint16_t kind = 0;
    if (mode == COPY_REF) {
        kind = link_kind(&col, "link->ExprType() == Expr_REF");
    } else {
        ExprPtr copied;
        int rc = col.Copy(&copied, mode);
        // The column copy belongs to the links that reach it.
        target = static_cast<FIELD_VALUE*>(copied.release());
        if (rc != 0) {
            if (mode != COPY_PREPARE)
                out->reset();
            return rc;
        }
        if (mode == COPY_PREPARE)
            return 0;
        if (target == nullptr)
            PANIC("nlink");
        kind = link_kind(target, "nlink->ExprType() == Expr_REF");
    }
    out->reset();
    auto* copy = new (std::nothrow) FIELD_LINK(target, kind);
    if (copy == nullptr)
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    out->reset(copy);
    return 0;
}

void FIELD_LINK::Reset(ParamSource* params) {
    // A value decoded from a temporary record belongs to the previous execution.
    if (result != nullptr)
        result->loaded = false;
    if (!weak_link) {
        To().Reset(params);
        link_evaluated = false;
    }
    link_converted = false;
}

void FIELD_LINK::ResetCalc(bool combine) {
    if (To().expr != nullptr)
        link->ResetCalc(combine);
}

void FIELD_LINK::ClearCalcDone() {
    if (To().expr != nullptr)
        link->ClearCalcDone();
}

bool FIELD_LINK::IsConstExpr() {
    return To().expr != nullptr && link->IsConstExpr();
}

bool FIELD_LINK::IsResultConst() {
    FIELD_VALUE& col = To();
    // A shared expression (one that other columns carry too) may have been evaluated for the
    // current row through another reference: its marks then say nothing of what this link's tree
    // last saw, so every use evaluates it again.
    if (col.expr != nullptr)
        return !col.expr_shared && col.IsResultConst();
    if (!link_evaluated)
        return false;
    if (col.result != nullptr && col.result->evaluated)
        return true;
    col.PrepareResult();
    return false;
}

bool FIELD_LINK::HasFieldRef() {
    return To().expr == nullptr || link->HasFieldRef();
}

int FIELD_LINK::Eval() {
    FIELD_VALUE& col = To();
    int rc = col.expr == nullptr ? col.EvalStored() : col.Eval();
    if (rc == 0) {
        link_evaluated = true;
        col.marks_clear = false;
        // A computed column's value is new with each evaluation, and no load clears the marks of
        // its links: the conversion made for the last value is stale.
        if (col.expr != nullptr)
            link_converted = false;
    }
    return rc;
}

VAL_ENTRY* FIELD_LINK::Result() {
    FIELD_VALUE& col = To();
    FieldType forced = static_cast<FieldType>(meta.info_type);
    // The common use on every row: a stored column's own value, nothing to convert.
    if (result == nullptr && col.expr == nullptr) {
        VAL_ENTRY* value = col.StoredResult();
        if (forced == FldType_Invalid || value->ValType() == forced)
            return value;
    }
    if (result != nullptr && result->loaded) {
        if (result->ValType() != forced)
            PANIC("result->ValType() == (FieldType)meta.info_type");
        return result.get();
    }
    VAL_ENTRY* value = col.expr == nullptr ? col.StoredResult() : col.Result();
    if (!link_converted && forced != FldType_Invalid && value->ValType() != forced) {
        VAL_ENTRY::SetResult(&result, forced, value);
        link_converted = true;
        col.marks_clear = false;
    }
    if (result != nullptr) {
        if (result->ValType() != forced)
            PANIC("result->ValType() == (FieldType)meta.info_type");
        return result.get();
    }
    return value;
}

int FIELD_LINK::DeriveInfo(FieldInfo* info) {
    return To().DeriveInfo(info);
}

bool FIELD_LINK::NeedsFieldData() {
    return To().NeedsFieldData();
}

bool FIELD_LINK::RefersToOcc(const IdxHdl* occ) {
    FIELD_VALUE& col = To();
    return !weak_link && col.RefersToOcc(occ);
}

void FIELD_LINK::SetupFieldList(std::vector<FIELD_VALUE*>& list) {
    FIELD_VALUE& col = To();
    if (weak_link)
        return;
    if (col.expr != nullptr) {
        col.SetupFieldList(list);
        return;
    }
    for (FIELD_VALUE* known : list) {
        if (known == &col)
            return;
        if (FIELD_VALUE::SameField(known, &col)) {
            SetTarget(known);
            return;
        }
    }
    list.push_back(&col);
}

void FIELD_LINK::SetupOccList(std::vector<IdxHdl>& list) {
    FIELD_VALUE& col = To();
    if (!weak_link)
        col.SetupOccList(list);
}

void FIELD_LINK::SetupCalcList(std::vector<EXPR_UNARY_CALC*>& list) {
    FIELD_VALUE& col = To();
    if (!weak_link && col.expr != nullptr)
        col.SetupCalcList(list);
}

EXPR* FIELD_LINK::DistinctCalcExpr() {
    FIELD_VALUE& col = To();
    if (weak_link || col.expr == nullptr)
        return nullptr;
    return col.DistinctCalcExpr();
}

ExprPtr FIELD_LINK::Rewrite(EXPR*) {
    FIELD_VALUE& col = To();
    if (weak_link || col.expr == nullptr)
        return nullptr;
    if (col.Rewrite(this) != nullptr)
        PANIC("!nexpr");
    return nullptr;
}

bool FIELD_LINK::Optimize(QueryHooks* query, IdxHdl occ) {
    FIELD_VALUE& col = To();
    if (weak_link || col.expr == nullptr)
        return false;
    return col.Optimize(query, occ);
}

bool FIELD_LINK::GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) {
    if (weak_link || !RefersToOcc(&occ))
        return false;
    key->field = link;
    key->flags = 0;
    key->aux = 0;
    key->prefix_len = -1;
    return true;
}

EXPR* FIELD_LINK::BuildExprItem(ExprStack&) {
    PANIC("FIELD_LINK::BuildExprItem() not implemented");
}

void FIELD_LINK::Dump(char* buffer, int* length) {
    To().Dump(buffer, length);
}
