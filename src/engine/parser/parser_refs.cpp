// Binding one column reference of a query to what its FROM entries offer: a column of a FROM
// subquery, a column of a view, a field of a table, or (for GROUP BY and ORDER BY) a select-list
// column by title or by the field it shows.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/settings.h"
#include "engine/parser/parser.h"
#include "engine/parser/resolve_util.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/field_value.h"

namespace {

// The GROUP BY or ORDER BY entry a reference stands for: its expression slot, description and
// column number.
struct ItemSlot {
    ExprPtr* expr = nullptr;
    FieldInfo* info = nullptr;
    int* col_idx = nullptr;
};

ItemSlot item_slot(QuerySpec* q, const ColumnRef& ref) {
    size_t i = static_cast<size_t>(ref.index);
    if (ref.kind == COLREF_GROUP) {
        GroupItem& g = *q->groups.at(i);
        return {&g.expr, &g.info, &g.col_idx};
    }
    OrderItem& o = *q->orders.at(i);
    return {&o.expr, &o.info, &o.col_idx};
}

// The 1-based number of the first select column titled name, or 0.
int column_by_title(QuerySpec* q, const std::string& name, bool exact) {
    for (int i = 0; i < q->col_cnt; i++) {
        const std::string& title = q->columns[static_cast<size_t>(i)]->title;
        if (exact ? title == name : same_title(title, name))
            return i + 1;
    }
    return 0;
}

// The 1-based number of the first select column that shows the field of fv, or 0.
int column_by_field(QuerySpec* q, FIELD_VALUE* fv) {
    for (int i = 0; i < q->col_cnt; i++) {
        EXPR* e = q->columns[static_cast<size_t>(i)]->expr.get();
        if (e == nullptr || e->ExprType() != Expr_FIELD_LINK)
            continue;
        FIELD_VALUE* target = FIELD_LINK::Target(static_cast<FIELD_LINK*>(e));
        if (target->expr == nullptr && FIELD_VALUE::SameField(target, fv))
            return i + 1;
    }
    return 0;
}

// An entry by column number, traced.
void refer_to_column(ItemSlot slot, int n) {
    gdebug_printf('Y', 2, " -> col_idx=%d", n);
    *slot.col_idx = n;
}

} // namespace

int Parser::ResolveRef(QuerySpec* q, ColumnRef& ref, bool* bound) {
    *bound = false;
    bool item = ref.kind != COLREF_EXPR;
    const NameParts& name = ref.name;
    if (q->table_cnt == 0) {
        if (item && name.table.empty() && name.owner.empty() && name.qualifier.empty()) {
            if (int n = column_by_title(q, name.column, true); n != 0) {
                refer_to_column(item_slot(q, ref), n);
                *bound = true;
            }
        }
        return 0;
    }
    for (auto& t : q->tables) {
        if (t->view != nullptr) {
            bool past_alias = !item && names_view_past_alias(name, *t);
            if (past_alias || (!item && names_view_table(*t, name))) {
                // VQ.X where this query has VQ V, or ORDERS.X where its view VQ reads ORDERS: as
                // for a table known by its alias, another entry known by that name (here or in an
                // enclosing query) is meant, and this one only where none is.
                FieldHdl fh;
                FieldInfo info;
                int occ = -1;
                if (view_field_named(*t, name, &fh, &info, &occ)) {
                    if (!ref.aliased.Any())
                        ref.aliased = AliasedTableMatch{occ, fh, info};
                    continue;
                }
                if (int i = past_alias ? view_computed_column(*t, name) : -1; i >= 0) {
                    if (!ref.aliased.Any()) {
                        // Whichever entry takes it, the reference holds a copy of this column.
                        int level = ref.node->tree_level > 1 ? ref.node->tree_level : 0;
                        if (int rc = TakeViewTree(t->view->column_sizes[static_cast<size_t>(i)], level);
                            rc != 0)
                            return rc;
                        ref.aliased.view_at = t->view_from_idx;
                        ref.aliased.view_column = i;
                    }
                    continue;
                }
            }
            if (int rc = ResolveViewRef(q, *t, ref, bound); rc != 0 || *bound)
                return rc;
            continue;
        }
        if (t->subquery != nullptr) {
            if (!name.qualifier.empty() || !name.owner.empty()) {
                gdebug_printf('Y', 2, "ResolveSelList: qualifier/owner on subselect not supported [act:%d]",
                              __LINE__);
                continue;
            }
            if (!name.table.empty() && name.table != t->alias) {
                gdebug_printf('Y', 2, "ResolveSelList: table %.40s not found [act:%d]", name.table.c_str(),
                              __LINE__);
                continue;
            }
            int found = -1;
            for (size_t k = 0; found < 0 && k < t->subquery->columns.size(); k++)
                if (same_title(t->subquery->columns[k]->title, name.column))
                    found = static_cast<int>(k);
            if (found < 0)
                continue;
            *bound = true;
            if (!item)
                return ReadDerivedColumn(*t, found, ref.node);
            // GROUP BY k groups by the subquery's column k, whatever select item is titled k. An
            // ORDER BY name orders by the item so titled, and by the column only where none is;
            // t.d is t's column d in either.
            bool by_title = name.table.empty() && ref.kind == COLREF_ORDER;
            if (int n = by_title ? column_by_title(q, name.column, false) : 0; n != 0) {
                refer_to_column(item_slot(q, ref), n);
                return 0;
            }
            auto fv = std::make_unique<FIELD_VALUE>();
            if (int rc = ReadDerivedColumn(*t, found, fv.get()); rc != 0)
                return rc;
            if (int n = column_by_field(q, fv.get()); n != 0) {
                refer_to_column(item_slot(q, ref), n);
                return 0;
            }
            *item_slot(q, ref).expr = std::make_unique<FIELD_LINK>(fv.release(), Expr_FIELD_LINK);
            return 0;
        }
        if (!names_table_entry(name, *t))
            continue;
        if (!item && names_aliased_by_table(name, *t)) {
            // PRODUCTS.X where this query has PRODUCTS T: another entry (here or in an enclosing
            // query) that is known as PRODUCTS is the one meant.
            if (ref.aliased.occ < 0 &&
                mgmt().LookupField(t->hdl, name.column.c_str(), &ref.aliased.fh, &ref.aliased.info) == 0)
                ref.aliased.occ = t->from_idx;
            continue;
        }
        if (item) {
            if (int n = column_by_title(q, name.column, false); n != 0) {
                refer_to_column(item_slot(q, ref), n);
                *bound = true;
                return 0;
            }
        }
        FieldHdl fh;
        FieldInfo info;
        if (mgmt().LookupField(t->hdl, name.column.c_str(), &fh, &info) != 0)
            continue;
        *bound = true;
        BindRefToField(q, ref, fh, info, t->from_idx);
        return 0;
    }
    if (ref.aliased.Any() && q->query_up == nullptr) {
        // No enclosing query: the table text names the aliased entry.
        *bound = true;
        if (ref.aliased.occ >= 0) {
            BindRefToField(q, ref, ref.aliased.fh, ref.aliased.info, ref.aliased.occ);
            return 0;
        }
        for (auto& t : q->tables)
            if (t->view != nullptr && t->view_from_idx == ref.aliased.view_at)
                return ReadViewColumn(*t, ref.aliased.view_column, ref.node);
        PANIC("aliased view entry");
    }
    return 0;
}

void Parser::BindRefToField(QuerySpec* q, ColumnRef& ref, const FieldHdl& fh, const FieldInfo& info,
                            int occ) {
    if (ref.kind == COLREF_EXPR) {
        bind_field(ref.node, fh, info, occ);
        return;
    }
    auto fv = std::make_unique<FIELD_VALUE>();
    bind_field(fv.get(), fh, info, occ);
    if (int n = column_by_field(q, fv.get()); n != 0) {
        refer_to_column(item_slot(q, ref), n);
        return;
    }
    gdebug_printf('Y', 2, " -> no column match");
    *item_slot(q, ref).expr = std::make_unique<FIELD_LINK>(fv.release(), Expr_FIELD_LINK);
}

namespace {

// The position in the view's FROM list of the view table that name parts name, or -1.
int view_table_named(const View& view, const NameParts& name) {
    const QuerySpec& vq = *view.select;
    for (int k = 0; k < vq.table_cnt; k++)
        if (names_table_entry(name, *vq.tables[static_cast<size_t>(k)]))
            return k;
    return -1;
}

// The view column that name stands for, or -1: by exact name in the view's column-name list when
// it has one, else by title; with only >= 0, among the columns that show a field of that view
// table.
int view_column_named(const View& view, const std::string& name, int only) {
    const QuerySpec& vq = *view.select;
    bool listed = !view.column_names.empty();
    if (listed && view.column_count() != vq.col_cnt)
        return -1;
    for (int i = 0; i < vq.col_cnt; i++) {
        const QueryColumn& c = *vq.columns[static_cast<size_t>(i)];
        if (listed ? view.column_names[static_cast<size_t>(i)] != name : !same_title(c.title, name))
            continue;
        if (only >= 0) {
            FIELD_VALUE* fv = single_field(c.expr.get());
            if (fv == nullptr || fv->OccIdx().occ != only)
                continue;
        }
        return i;
    }
    return -1;
}

// Which part of view entry t the name parts reach: *only -1 for the view as a whole (no table
// text, or the view's name or the entry's alias), k for the view's own table k; false for
// neither.
bool view_scope(const TableRef& t, const NameParts& name, int* only) {
    const View& view = *t.view;
    *only = -1;
    if (name.table.empty())
        return true;
    bool names_view = !name.owner.empty() ? name.owner == view.owner && name.table == view.name
                                          : name.table == t.alias || name.table == view.name;
    if (names_view)
        return true;
    *only = view_table_named(view, name);
    return *only >= 0;
}

// The record number of view table k when column is its name (no view column shows it, yet DELETE
// and UPDATE through a one-table view name their rows by it).
bool view_rowid(const View& view, const std::string& column, int k, FieldHdl* fh, FieldInfo* info) {
    const char* rowid = settings::rowid_name();
    return rowid != nullptr && column == rowid &&
           mgmt().LookupField(view.select->tables[static_cast<size_t>(k)]->hdl, rowid, fh, info) == 0;
}

} // namespace

int view_computed_column(const TableRef& t, const NameParts& name) {
    int only = -1;
    if (!view_scope(t, name, &only) || only >= 0)
        return -1;
    const View& view = *t.view;
    int i = view_column_named(view, name.column, -1);
    if (i < 0 || single_field(view.select->columns[static_cast<size_t>(i)]->expr.get()) != nullptr)
        return -1;
    return i;
}

bool names_view_table(const TableRef& t, const NameParts& name) {
    int only = -1;
    return view_scope(t, name, &only) && only >= 0;
}

int Parser::ReadViewColumn(const TableRef& t, int i, FIELD_VALUE* node) {
    ExprPtr copy;
    if (int rc = copy_view_tree(t.view->select->columns[static_cast<size_t>(i)]->expr.get(), t, &copy);
        rc != 0)
        return rc;
    node->SetExpr(copy.release(), false);
    return 0;
}

bool view_field_named(const TableRef& t, const NameParts& name, FieldHdl* fh, FieldInfo* info, int* occ) {
    int only = -1;
    if (!view_scope(t, name, &only))
        return false;
    const View& view = *t.view;
    int i = view_column_named(view, name.column, only);
    if (i < 0) {
        int k = only >= 0 ? only : 0;
        *occ = view_position(t, k);
        return view_rowid(view, name.column, k, fh, info);
    }
    FIELD_VALUE* fv = single_field(view.select->columns[static_cast<size_t>(i)]->expr.get());
    if (fv == nullptr || mgmt().GetFieldInfo(fv->fld_hdl, info) != 0)
        return false;
    *fh = fv->fld_hdl;
    *occ = view_position(t, fv->occ_idx.occ);
    return true;
}

int Parser::ResolveViewRef(QuerySpec* q, const TableRef& t, ColumnRef& ref, bool* bound) {
    const View& view = *t.view;
    const NameParts& name = ref.name;
    int only = -1; // the view table the reference names, when it names one rather than the view
    if (!view_scope(t, name, &only))
        return 0;
    bool item = ref.kind != COLREF_EXPR;
    if (item) {
        if (int n = column_by_title(q, name.column, false); n != 0) {
            refer_to_column(item_slot(q, ref), n);
            *bound = true;
            return 0;
        }
    }
    int i = view_column_named(view, name.column, only);
    if (i < 0) {
        int k = only >= 0 ? only : 0;
        FieldHdl fh;
        FieldInfo info;
        if (!view_rowid(view, name.column, k, &fh, &info))
            return 0;
        *bound = true;
        BindRefToField(q, ref, fh, info, view_position(t, k));
        return 0;
    }
    EXPR* shown = view.select->columns[static_cast<size_t>(i)]->expr.get();
    if (single_field(shown) == nullptr) {
        // The copy hangs below the reference's link, where its tree holds it. A reference that is
        // the whole of its tree (a select column, a GROUP BY or ORDER BY entry) stands for the view
        // column as it is, as deep as the column counts in its view.
        int level = !item && ref.node->tree_level > 1 ? ref.node->tree_level : 0;
        if (int rc = TakeViewTree(view.column_sizes[static_cast<size_t>(i)], level); rc != 0)
            return rc;
    }
    ExprPtr copy;
    if (int rc = copy_view_tree(shown, t, &copy); rc != 0)
        return rc;
    *bound = true;
    if (FIELD_VALUE* fv = single_field(copy.get()); fv != nullptr) {
        // A view column that shows a field is that field in the query.
        BindRefToField(q, ref, fv->fld_hdl, fv->fld_info, fv->occ_idx.occ);
        if (!item && ref.index < q->col_cnt) {
            QueryColumn& col = *q->columns[static_cast<size_t>(ref.index)];
            if (single_field(col.expr.get()) == ref.node)
                col.info = fv->fld_info;
        }
        return 0;
    }
    if (!item) {
        ref.node->SetExpr(copy.release(), false);
        return 0;
    }
    auto fv = std::make_unique<FIELD_VALUE>();
    fv->SetExpr(copy.release(), false);
    *item_slot(q, ref).expr = std::make_unique<FIELD_LINK>(fv.release(), Expr_REF_LINK);
    return 0;
}
