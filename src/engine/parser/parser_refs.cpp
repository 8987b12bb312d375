// Binding one column reference of a query to what its FROM entries offer: a column of a FROM
// subquery, a field of a table, or (for GROUP BY and ORDER BY) a select-list column by title or
// by the field it shows.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/parser/parser.h"
#include "engine/parser/resolve_util.h"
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
            QueryColumn* found = nullptr;
            for (auto& c : t->subquery->columns)
                if (same_title(c->title, name.column)) {
                    found = c.get();
                    break;
                }
            if (found == nullptr)
                continue;
            if (!item) {
                ref.node->SetExpr(found->expr.get(), true);
            } else if (int n = column_by_title(q, name.column, false); n != 0) {
                refer_to_column(item_slot(q, ref), n);
            } else {
                auto* fv = new FIELD_VALUE();
                fv->SetExpr(found->expr.get(), true);
                *item_slot(q, ref).expr = std::make_unique<FIELD_LINK>(fv, Expr_REF_LINK);
            }
            *bound = true;
            return 0;
        }
        if (!names_table_entry(name, *t))
            continue;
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
        if (!item) {
            bind_field(ref.node, fh, info, t->from_idx);
            return 0;
        }
        auto fv = std::make_unique<FIELD_VALUE>();
        bind_field(fv.get(), fh, info, t->from_idx);
        if (int n = column_by_field(q, fv.get()); n != 0) {
            refer_to_column(item_slot(q, ref), n);
            return 0;
        }
        gdebug_printf('Y', 2, " -> no column match");
        *item_slot(q, ref).expr = std::make_unique<FIELD_LINK>(fv.release(), Expr_FIELD_LINK);
        return 0;
    }
    return 0;
}
