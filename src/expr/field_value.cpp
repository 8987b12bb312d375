// FIELD_VALUE: ownership by links and holders, the alias chain, and the node operations of a
// column (which forward to a named expression when there is one).
#include "expr/field_value.h"

#include <new>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"

FIELD_VALUE::FIELD_VALUE() : EXPR(Expr_FIELD) {}

FIELD_VALUE::~FIELD_VALUE() {
    // A holder that has not called ReleaseUnlinked would be left with a dangling pointer.
    if (ref_unlinked != 0)
        PANIC("ref_unlinked == 0");
    result.reset();
}

void FIELD_VALUE::AddLink(FIELD_LINK* link) {
    // The index is the link's place after the push: the first link gets 0. RemoveLinkAt relies on
    // it to find the link without a search.
    link->link_pos = static_cast<int32_t>(links.size());
    links.push_back(link);
    marks_clear = false; // the link may bring marks of its own
    ref_count = static_cast<int32_t>(links.size());
    link_max = static_cast<int32_t>(links.capacity());
}

void FIELD_VALUE::DeleteIfFree() {
    // All three counts must be zero. The column may be gone on return, so callers touch no member
    // of it afterwards.
    if (ref_count == 0 && ref_unlinked == 0 && weak_count == 0)
        delete this;
}

void FIELD_VALUE::RemoveFromLinkList(FIELD_LINK* link) {
    const int32_t pos = link->link_pos;
    // The link's record is cleared first, since RemoveLinkAt may delete the column. SetTarget
    // calls RemoveLinkAt directly instead, because by then link_pos already holds the link's place
    // in its new column.
    link->link_pos = -1;
    RemoveLinkAt(link, pos);
}

void FIELD_VALUE::RemoveLinkAt(FIELD_LINK* link, int32_t pos) {
    if (link->weak_link)
        PANIC("!plink->weak_link");
    // The link knew its place, and the last link takes it: a column that thousands of links reach
    // (every use of one field in a large statement) lets them go one by one in constant time.
    const auto at = static_cast<size_t>(pos);
    if (pos < 0 || at >= links.size() || links[at] != link)
        PANIC("FIELD_VALUE::RemoveFromLinkList() link not found");
    // With links A, B, C, removing A at 0 moves C there and changes its link_pos from 2 to 0,
    // leaving C, B. Removing C at 2 only pops. The order of links is therefore not kept.
    if (at + 1 != links.size()) {
        links[at] = links.back();
        links[at]->link_pos = pos;
    }
    links.pop_back();
    ref_count = static_cast<int32_t>(links.size());
    if (ref_count == 0)
        DeleteIfFree();
}

void FIELD_VALUE::WeakenLinks() {
    // Only the first holder converts the links. A later one must find no strong link, so none may
    // be added once the column has been taken over.
    if (ref_unlinked++ > 0) {
        if (ref_count != 0)
            PANIC("ref_count == 0");
        return;
    }
    if (ref_count == 0)
        PANIC("ref_count > 0");
    for (FIELD_LINK* link : links) {
        if (link->weak_link)
            PANIC("!link->weak_link");
        // The column's life passes from ref_count to weak_count: three strong links end as
        // weak_count 3 and ref_count 0. Each link takes one off weak_count in its destructor
        // instead of looking for itself in the list.
        link->weak_link = true;
        link->link_pos = -1;
        weak_count++;
    }
    std::vector<FIELD_LINK*>().swap(links);
    ref_count = 0;
    link_max = 0;
}

void FIELD_VALUE::ReleaseUnlinked() {
    if (ref_unlinked <= 0)
        PANIC("ref_unlinked > 0");
    ref_unlinked--;
    // Weak links still pointing here postpone the deletion; the destructor of the last one then
    // asks again.
    DeleteIfFree();
}

void FIELD_VALUE::SetExpr(EXPR* node, bool shared) {
    if (node == expr)
        return;
    // No expression and a plain alias link both leave an Expr_FIELD; anything else, an
    // Expr_REF_LINK included, makes the column an Expr_REF. A stored column given a sum thus turns
    // from Expr_FIELD to Expr_REF and its strong links from Expr_FIELD_LINK to Expr_REF_LINK.
    bool alias = node == nullptr || node->ExprType() == Expr_FIELD_LINK;
    uint16_t from = alias ? Expr_REF : Expr_FIELD;
    uint16_t to = alias ? Expr_FIELD : Expr_REF;
    if (meta.expr_type == from) {
        meta.expr_type = to;
        for (FIELD_LINK* link : links)
            link->meta.expr_type = alias ? Expr_FIELD_LINK : Expr_REF_LINK;
    } else if (meta.expr_type != to) {
        PANIC(alias ? "(exprtype)meta.expr_type == Expr_REF" : "(exprtype)meta.expr_type == Expr_FIELD");
    }
    if (expr_shared)
        (void)expr_owned.release();
    // An expression owned until now ends here, so pointers into the old tree must not be used
    // after SetExpr.
    expr_owned.reset(shared ? nullptr : node);
    expr = node;
    expr_shared = shared;
}

void FIELD_VALUE::ReadFrom(EXPR* column, FieldHdl hdl, IdxHdl occ) {
    source = column;
    fld_hdl = hdl;
    occ_idx = occ;
}

int FIELD_VALUE::LoadFromSource() {
    if (source == nullptr || !IsStored())
        PANIC("source");
    // The subquery has evaluated (or loaded from its temporary table) the value for its row:
    // reading it is all, its tree is never evaluated again here.
    VAL_ENTRY* value = source->Result();
    // Conversions the links made for the previous row are stale once the value below is replaced.
    ClearLinkMarks();
    if (int rc = value->AssignTo(&result, static_cast<FieldType>(meta.info_type)))
        return rc;
    if (result == nullptr)
        PANIC("result");
    // The mark is left for the first link's Eval to set, while value_loaded stops NeedsFieldData
    // from asking for the row again.
    result->evaluated = false;
    value_loaded = true;
    return 0;
}

FIELD_VALUE* FIELD_VALUE::Stored() {
    // Follows alias links until a column without expr is reached. A computed column anywhere on
    // the way panics, as it has no field handle or FROM entry of its own to answer with.
    FIELD_VALUE* col = this;
    for (;;) {
        if (col->meta.expr_type != Expr_FIELD)
            PANIC("(exprtype)meta.expr_type == Expr_FIELD");
        if (col->expr == nullptr)
            return col;
        if (col->expr->ExprType() != Expr_FIELD_LINK)
            PANIC("expr->ExprType() == Expr_FIELD_LINK");
        col = FIELD_LINK::Target(static_cast<FIELD_LINK*>(col->expr));
    }
}

void FIELD_VALUE::SetFieldId(FieldHdl hdl) {
    Stored()->fld_hdl = hdl;
}

void FIELD_VALUE::SetOccIdx(IdxHdl occ) {
    Stored()->occ_idx = occ;
}

VAL_ENTRY* FIELD_VALUE::SetInfo(const FieldInfo& info) {
    FIELD_VALUE* col = Stored();
    col->fld_info = info;
    // The result is set up from the column's own copy of the description, so info need not outlive
    // the call.
    if (VAL_ENTRY::SetupVAL(&col->result, &col->fld_info) != 0 || col->result == nullptr)
        PANIC("FIELD_VALUE::SetInfo() failed");
    col->result->evaluated = false;
    col->ClearLinkMarks();
    return col->result.get();
}

VAL_ENTRY* FIELD_VALUE::PrepareResult() {
    FIELD_VALUE* col = IsStored() ? this : Stored();
    if (col->result == nullptr)
        PANIC("result");
    // The width is set from the description again for each row, whatever the string result held
    // before.
    if (col->result->ValType() == FldType_String) {
        if (col->fld_info.type != FldType_String)
            PANIC("fld_info.type == FldType_String");
        static_cast<STRING_VAL_ENTRY*>(col->result.get())->width =
            static_cast<uint64_t>(col->fld_info.display_width);
    }
    col->ClearLinkMarks();
    // NeedsFieldData answers true from here until a load sets the flag again.
    col->value_loaded = false;
    return col->result.get();
}

bool FIELD_VALUE::SameField(FIELD_VALUE* a, FIELD_VALUE* b) {
    FIELD_VALUE* sa = a->Stored();
    FIELD_VALUE* sb = b->Stored();
    // Both parts must match: in a self-join the two sides may share a field handle and differ only
    // in the FROM entry.
    return sa->fld_hdl == sb->fld_hdl && sa->occ_idx == sb->occ_idx;
}

int FIELD_VALUE::Copy(ExprPtr* out, uint32_t mode) {
    if (mode == COPY_REF)
        PANIC("FIELD_VALUE::Copy(mode=COPY_REF) unavailable in this context");
    if (mode == COPY_PREPARE) {
        // The expression is prepared before this column forgets its copy, so the columns it
        // reaches are cleared too. Without this pass, the next real copy would hand out the column
        // made by the previous one.
        if (expr != nullptr) {
            ExprPtr dummy;
            int rc = expr->Copy(&dummy, mode);
            if (dummy != nullptr)
                PANIC("!dummy");
            if (rc != 0)
                return rc;
        }
        copy = nullptr;
    } else if (copy == nullptr) {
        // The first link to reach the column makes its copy and later links get the same one, so
        // three links to one column become three links to one new column, still sharing a value
        // and a load.
        ExprPtr copied;
        if (expr != nullptr) {
            if (int rc = expr->Copy(&copied, mode))
                return rc;
        }
        auto* col = new (std::nothrow) FIELD_VALUE();
        if (col == nullptr)
            return EXPR_FAIL(Q_NOMEMORY, nullptr);
        col->meta.expr_type = meta.expr_type;
        col->expr = copied.get();
        // The new column owns its expression even where the original only shares one, as
        // expr_shared keeps its default of false.
        col->expr_owned = std::move(copied);
        col->fld_info = fld_info;
        col->fld_hdl = fld_hdl;
        col->occ_idx = occ_idx;
        // The source is not copied: both columns read from the same result expression of the
        // subquery.
        col->source = source;
        copy = col;
    }
    // The column belongs to the links that reach it, not to the output.
    (void)out->release();
    out->reset(copy);
    return 0;
}

void FIELD_VALUE::Reset(ParamSource* params) {
    if (expr != nullptr) {
        expr->Reset(params);
        return;
    }
    // A stored column starts the execution with its result set up from its description and not yet
    // evaluated.
    if (VAL_ENTRY::SetupVAL(&result, &fld_info) != 0 || result == nullptr)
        PANIC("FIELD_VALUE::Reset() failed");
    result->evaluated = false;
    ClearLinkMarks();
}

namespace {

EXPR& named(EXPR* expr) {
    // The operations that come through here have no answer for a stored column, so callers such as
    // FIELD_LINK test expr first.
    if (expr == nullptr)
        PANIC("expr");
    return *expr;
}

} // namespace

EXPR* FIELD_VALUE::Child(int32_t) {
    return &named(expr);
}

bool FIELD_VALUE::IsResultConst() {
    return named(expr).IsResultConst();
}

bool FIELD_VALUE::Optimize(QueryHooks* query, IdxHdl occ) {
    return named(expr).Optimize(query, occ);
}

int FIELD_VALUE::Eval() {
    if (expr != nullptr)
        return expr->Eval();
    return EvalStored();
}

VAL_ENTRY* FIELD_VALUE::Result() {
    if (expr != nullptr)
        return expr->Result();
    return StoredResult();
}

int FIELD_VALUE::DeriveInfo(FieldInfo* info) {
    // A computed column is described by its expression. Otherwise the source's answer is kept in
    // fld_info, so it is not asked again once the type is known.
    if (expr != nullptr)
        return expr->DeriveInfo(info);
    // A FROM subquery's column is described as its result column, once that is prepared.
    if (source != nullptr && fld_info.type == FldType_Invalid)
        if (int rc = source->Info(&fld_info))
            return rc;
    *info = fld_info;
    return 0;
}

bool FIELD_VALUE::NeedsFieldData() {
    if (expr != nullptr)
        return expr->NeedsFieldData();
    return !value_loaded;
}

bool FIELD_VALUE::RefersToOcc(const IdxHdl* occ) {
    if (expr != nullptr)
        return expr->RefersToOcc(occ);
    // A null occ stands for any FROM entry, which every stored column satisfies.
    return occ == nullptr || *occ == occ_idx;
}

void FIELD_VALUE::SetupFieldList(std::vector<FIELD_VALUE*>& list) {
    // A stored column is listed by its link, since only the link can re-point itself to an equal
    // column already in the list.
    if (expr == nullptr)
        PANIC("FIELD_VALUE::SetupFieldList() unavailable in this context");
    expr->SetupFieldList(list);
}

// Duplicates are not filtered: two links to columns of one FROM entry add its index twice.
void FIELD_VALUE::SetupOccList(std::vector<IdxHdl>& list) {
    if (expr != nullptr)
        expr->SetupOccList(list);
    else
        list.push_back(occ_idx);
}

ExprPtr FIELD_VALUE::Rewrite(EXPR*) {
    EXPR& current = named(expr);
    ExprPtr replacement = current.Rewrite(this);
    // Null or the same node means the expression stays. A new node is released before SetExpr
    // takes it over, so that it has one owner at a time.
    if (replacement != nullptr && replacement.get() != expr) {
        EXPR* node = replacement.release();
        SetExpr(node, false);
    }
    return nullptr;
}

EXPR* FIELD_VALUE::BuildExprItem(ExprStack&) {
    if (gdebug_enabled('Y', 3)) {
        const char* name = fld_info.type == FldType_Invalid ? "<unresolved>" : fld_info.name;
        gdebug_printf('Y', 3, "%sFIELD_VALUE(\"%s\")", BuildTracePrefix(), name ? name : "");
    }
    // The constructor registers the link with this column, so a freshly made column reaches
    // ref_count 1 here and from then on lives by its links.
    auto* link = new (std::nothrow) FIELD_LINK(this, Expr_FIELD_LINK);
    if (link == nullptr)
        PANIC("nexpr");
    tree_level = build_depth();
    return link;
}

void FIELD_VALUE::Dump(char* buffer, int* length) {
    if (expr != nullptr) {
        expr->Dump(buffer, length);
        return;
    }
    dump_append(buffer, length, "%s", fld_info.name != nullptr ? fld_info.name : "<field>");
    if (result != nullptr) {
        // A colon marks a value loaded for the row and an exclamation mark one that is not: a
        // loaded column named qty prints as "qty:" followed by its value.
        dump_append(buffer, length, "%c", value_loaded ? ':' : '!');
        result->Dump(buffer, length);
    }
}
