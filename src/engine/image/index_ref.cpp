// Which index, key or chain of ImageDb6 serves a condition (GetIndexRef), how a keyed path is set
// up for the chosen one (SetupIndexAccess), and a condition's value as key bytes (ConvertKey).
#include <cmath>

#include "common/gdebug.h"
#include "engine/image/access.h"
#include "engine/mgmt/field_def.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/optim_candidate.h"
#include "engine/util/panic.h"
#include "expr/expr_codes.h"
#include "expr/field_value.h"
#include "expr/optim_key.h"
#include "expr/values/val_entry.h"

namespace {

// Bit of a request's flags that makes GetIndexRef look at aux: with the bit set, a nonzero aux is
// refused and a zero aux goes on as usual.
constexpr int kKeyOffsetGiven = 4;

// An equality request: =, an IN list, or a subquery (the expression layer offers a subquery
// only as column = ANY).
bool equality_request(int op) {
    return op == Expr_REL_EQ || op == Expr_REL_IN || op == Expr_QUERY_SET;
}

// The first index entry of a column's chain, for a case-folded request the first whose index
// ignores case.
SetIndexEntry* first_index(const ColumnEntry& e, bool no_case) {
    // Entries whose index respects case are skipped only for a folded request; otherwise the head
    // of the chain is taken, the same entry index_serves judges. Running off the chain panics, so
    // callers check the column's role first.
    for (SetIndexEntry* x = e.index_ref; x != nullptr; x = x->next)
        if (!no_case || x->index->no_case())
            return x;
    PANIC("index_ref");
}

// Whether a column's index serves a case-sensitive request: an index that ignores case orders
// and finds keys differently, so only equality, IN and LIKE (whose rows the WHERE tests again)
// may use it.
bool index_serves(const ColumnEntry& e, int op) {
    // Reads index_ref without a null test, so ItemRole_Index must be tested before the call.
    return !e.index_ref->index->no_case() || op == Expr_REL_LIKE || equality_request(op);
}

// The item types for which ConvertKey may round a fractional key down.
bool integral_item(const ItemDesc& item) {
    return item.type == ItemType_I || item.type == ItemType_K || item.type == ItemType_P ||
           item.type == ItemType_Z;
}

} // namespace

// Returns 1 when the column can serve the request and 0 when not. Go by the return value and not
// by the contents of out: the early refusals leave it untouched, while an index of weight 0 has
// already filled it in.
int ImageDb6::GetIndexRef(const OptimKeyInfo& request, IndexRef* out) {
    const FieldHdl& hdl = request.field->FieldId();
    if (!valid(hdl))
        PANIC("valid(*hdl)");
    if ((request.flags & kKeyOffsetGiven) && request.aux != 0)
        return 0;
    if ((request.flags & OptimKeyInfo::Key_PrefixLen) && request.prefix_len <= 0)
        return 0;
    const ColumnEntry& e = Column(hdl);
    if (e.role == 0)
        return 0;
    // A numeric item has no character prefix to search by.
    if (!e.item->is_char() && (request.op == Expr_REL_LIKE || (request.flags & OptimKeyInfo::Key_PrefixLen)))
        return 0;
    *out = IndexRef{0, 0, 0, 0, -1, Table(hdl.table_idx)->cardinality};
    // A folded request is settled here: only an index that ignores case can answer it, and a key
    // or chain on the same column is not tried.
    if (request.flags & OptimKeyInfo::Key_CaseFold) {
        if (!(e.role & ItemRole_KeyIgnoreCase))
            return 0;
        SetIndexEntry* x = first_index(e, true);
        out->index_item = 1;
        // The condition covers one column, so only the first segment counts, however many the
        // index has.
        out->key_len = x->index->segments[0].length;
        out->weight = x->weight;
        return out->weight != 0;
    }
    // A record number finds one record and the path has no next step, so ranges are not served
    // through this role.
    if ((e.role & ItemRole_RowId) && equality_request(request.op)) {
        out->key_item = 1;
        out->key_len = e.item->size;
        return 1;
    }
    if (e.role & ItemRole_Key) {
        out->key_item = 1;
        out->key_len = e.item->size;
        return 1;
    }
    // An index of weight 0 ends the search with 0 here; the column is then not offered as a chain
    // even if it has ItemRole_Search.
    if ((e.role & ItemRole_Index) && index_serves(e, request.op)) {
        SetIndexEntry* x = e.index_ref;
        out->index_item = 1;
        out->key_len = x->index->segments[0].length;
        out->weight = x->weight;
        return out->weight != 0;
    }
    if (e.role & ItemRole_Search) {
        out->chain_item = 1;
        out->key_len = e.item->size;
        return 1;
    }
    return 0;
}

// Chooses the access kind again from the column's roles, so its tests must agree with those of
// GetIndexRef, or the path would run on something other than what was offered.
void ImageDb6::SetupIndexAccess(FieldAccess* path, const TableHdl& t, const IdxHdl&,
                                const OptimCandidate& cand) {
    auto* key = static_cast<FIELD_VALUE*>(cand.key);
    path->fld = key->FieldId();
    path->ctx.table_idx = t.table_idx;
    // Without an index the path gets neither index_op nor chain_op; KeyedInit and KeyedReset allow
    // for a null index_op.
    if (!(cand.flags & Acc_HasIndex)) {
        path->key_kind = KeyKind_None;
        return;
    }
    const ColumnEntry& e = Column(path->fld);
    bool fold = (cand.flags & OptimKeyInfo::Key_CaseFold) != 0;
    if (fold) {
        if (!(e.role & ItemRole_KeyIgnoreCase))
            PANIC("entry.role & ItemRole_KeyIgnoreCase");
        path->key_kind = KeyKind_Index;
    } else if (e.role & ItemRole_Key) {
        // With both index and search roles, an index that ignores case yields to the chain for a
        // request such as a range, just as in GetIndexRef. Without the search role the index is
        // taken unasked.
        path->key_kind = KeyKind_Key;
    } else if ((e.role & ItemRole_Index) && (!(e.role & ItemRole_Search) || index_serves(e, cand.op))) {
        path->key_kind = KeyKind_Index;
    } else if (e.role & ItemRole_Search) {
        path->key_kind = KeyKind_Chain;
    } else if (e.role & ItemRole_RowId) {
        path->key_kind = KeyKind_RowId;
    } else {
        PANIC("ImageDb6::SetupIndexAccess");
    }
    const ItemDesc& item = *e.item;
    // Stays -1 except for a chain path; IndexOp::Init then sets up no scan context or area for a
    // master.
    int mtable_idx = -1;
    if (path->key_kind == KeyKind_Key || path->key_kind == KeyKind_RowId) {
        path->key_id = item.itemno;
        path->key_len = path->key_buf_len = item.size;
    } else if (path->key_kind == KeyKind_Chain) {
        const TableDesc& own = *Table(t.table_idx);
        const SetPath* p = nullptr;
        for (const SetPath& sp : own.path)
            if (sp.ditem == item.itemno) {
                p = &sp;
                break;
            }
        if (p == nullptr)
            PANIC("ImageDb6::SetupIndexAccess");
        path->key_id = item.itemno;
        path->key_len = path->key_buf_len = item.size;
        path->master_setno = p->set->setno;
        path->master_key_item = p->set->mitem;
        // The master's position is found by descriptor identity, since the path holds a pointer
        // and not an index.
        for (size_t i = 0; i < tables_.size(); ++i)
            if (tables_[i].get() == p->set)
                mtable_idx = static_cast<int>(i);
        if (mtable_idx < 0)
            PANIC("mtable_idx < set_cnt");
    } else {
        const IndexDesc& x = *first_index(e, fold)->index;
        path->key_id = x.indexno;
        path->key_len = x.segments[0].length;
        // The buffer has room for all segments plus 4 bytes, though the key uses the first alone:
        // segments of 8 and 6 bytes give key_len 8 and key_buf_len 18.
        path->key_buf_len = 4;
        for (int i = 0; i < x.seg_cnt; ++i)
            path->key_buf_len += x.segments[i].length;
    }
    // A prefix only shortens the key: a 16-byte item with a prefix of 3 gets key_len 3 and keeps
    // key_buf_len 16. This must come before key_len is copied to the operation below.
    if ((cand.flags & OptimKeyInfo::Key_PrefixLen) && cand.len < path->key_len)
        path->key_len = cand.len;

    path->index_op = std::make_unique<IndexOp>(path);
    IndexOp& op = *path->index_op;
    bool chain = path->key_kind == KeyKind_Chain;
    op.dbid = path->ctx.dbid;
    // For a chain, index_op scans the master set by its key item, and each record number it finds
    // starts a chain_op scan of the path's own set.
    op.setno = chain ? path->master_setno : path->ctx.setno;
    op.key_id = chain ? path->master_key_item : path->key_id;
    op.key_len = path->key_len;
    op.key_buf_len = path->key_buf_len;
    op.table_idx = path->fld.table_idx;
    op.mtable_idx = mtable_idx;
    if (chain) {
        path->chain_op = std::make_unique<ChainOp>(path);
        path->chain_op->dbid = path->ctx.dbid;
        path->chain_op->setno = path->ctx.setno;
        path->chain_op->ditem = path->key_id;
        path->chain_op->table_idx = t.table_idx;
    }
}

// Only the string conversion is given n; for the other types buf must already be large enough for
// the item. The function sets floored to true but never clears it, so the caller initialises it.
int ImageDb6::ConvertKey(const FieldHdl& fld, EXPR* v, char* buf, int n, bool* floored) {
    if (!valid(fld))
        PANIC("valid(hdl)");
    const ItemDesc& item = *Column(fld).item;
    if (item.count == 1 && fld.element_idx != -1)
        PANIC("fld_hdl->element_idx == -1");
    if (item.count != 1 && (fld.element_idx < 0 || fld.element_idx >= item.count))
        PANIC("fld_hdl->element_idx >= 0 && fld_hdl->element_idx < item.count");
    if (v == nullptr)
        PANIC("expr");
    // Declared at this level because def points into it until the last conversion.
    FieldInfo def_info;
    const FieldInfo* def = nullptr;
    if (const FieldDef* d = mgmt().FindFieldInfo(fld)) {
        d->ApplyTo(&def_info);
        def = &def_info;
    }
    VAL_ENTRY* val = v->Result();
    if (val == nullptr || val->Null()) {
        gdebug_printf('K', 2, "ImageDb6::ConvertKey - NULL value, ignored");
        return KeyConv_Null;
    }
    // A number that a numeric item refuses lies outside its range.
    int refused = item.is_char() ? KeyConv_Bad : KeyConv_Range;
    // The type chosen here, not that of the expression's value, selects the conversion below.
    StoreValue sv = ValueForStore(item, def, val, false);
    FieldType type = sv.type;
    ClassifiedText& text = sv.v;
    int rc;
    switch (type) {
    case FldType_Date:
        rc = cvdate2db(item, def, text.t, buf);
        break;
    case FldType_Time:
        rc = cvtime2db(item, def, text.t, buf);
        break;
    case FldType_Timestamp:
        rc = cvdatetime2db(item, def, text.t, buf);
        break;
    case FldType_Double:
        // For an integral item 7.9 becomes 7 and -2.5 becomes -3. The flag tells that flooring was
        // applied, not that the value changed: 7.0 sets it too. A null floored turns this off.
        if (floored != nullptr && integral_item(item) && std::isfinite(text.d)) {
            text.d = std::floor(text.d);
            *floored = true;
        }
        rc = cvdbl2db(item, def, text.d, buf);
        break;
    case FldType_Int:
        rc = cvint2db(item, def, text.i, buf);
        break;
    case FldType_String: {
        if (!item.is_char()) {
            gdebug_printf('K', 2, "ImageDb6::cvstr2db - unable to convert item '%s' type %c",
                          item.name.c_str(), item_type_letter(item.type));
            return KeyConv_Bad;
        }
        return cvstr2db(item, sv.text, sv.length, buf, n) == 0 ? KeyConv_Ok : KeyConv_Bad;
    }
    default:
        PANIC("ImageDb6::ConvertKey");
    }
    return rc == 0 ? KeyConv_Ok : refused;
}
