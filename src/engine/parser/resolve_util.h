// Small pieces shared by the resolution steps: binding a column node to a table field, the name
// rules by which a column reference names a FROM table entry, and the copies of a view's trees.
//
// Threads: one parse at a time per process.
#pragma once

#include <strings.h>

#include <string>

#include "engine/parser/parser.h"
#include "expr/field_value.h"

// Binds node to the field of a FROM table entry: handle, description and FROM position.
inline void bind_field(FIELD_VALUE* node, const FieldHdl& hdl, const FieldInfo& info, int occ) {
    node->SetFieldId(hdl);
    node->SetOccIdx(IdxHdl{occ});
    node->SetInfo(info);
}

// Whether a reference with these name parts may name a column of table entry t: with an owner,
// owner and table must both be the entry's; with a table text alone, the entry's alias or table.
inline bool names_table_entry(const NameParts& name, const TableRef& t) {
    if (!name.owner.empty())
        return name.owner == t.owner && name.table == t.table;
    if (!name.table.empty())
        return name.table == t.alias || name.table == t.table;
    return true;
}

// Whether a reference's table text reaches entry t only through the table text of an entry known
// by another name (its alias). Such a match yields to any entry that is known by that name.
inline bool names_aliased_by_table(const NameParts& name, const TableRef& t) {
    return name.owner.empty() && !name.table.empty() && !t.alias.empty() && name.table != t.alias &&
           name.table == t.table;
}

// The same for a view entry: a reference that names the view while the entry is known by its
// alias yields to any entry that is known by the view's name.
inline bool names_view_past_alias(const NameParts& name, const TableRef& t) {
    return t.view != nullptr && name.owner.empty() && !name.table.empty() && !t.alias.empty() &&
           name.table != t.alias && name.table == t.view->name;
}

// Column titles compare without regard to case.
inline bool same_title(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The position in the query of table k of the view that entry names: the first takes the entry's
// place, the others follow the query's own tables.
inline int view_position(const TableRef& entry, int k) {
    return k == 0 ? entry.view_from_idx : k + entry.view_occ_offset;
}

// The stored field a tree shows when the tree is just a link to one, else null.
FIELD_VALUE* single_field(EXPR* e);

// A full copy of a tree of the query of the view that entry names, with fields of its own moved
// to the query's positions and described afresh. Status (Q_INVREL when a field's description
// cannot be read).
int copy_view_tree(EXPR* src, const TableRef& entry, ExprPtr* out);

// The view column that name parts reach through view entry t as a whole (its name or alias, or
// no table text) when it shows no single field, or -1.
int view_computed_column(const TableRef& t, const NameParts& name);

// Whether name parts reach view entry t through one of the view's own tables (its table text or
// alias inside the view) rather than through the view's name or the entry's alias.
bool names_view_table(const TableRef& t, const NameParts& name);

// The stored field that name parts reach through view entry t, for a reference from a subquery
// bound after the view is spliced: a view column that shows one field, or the record number of a
// view table. True with the field's handle, description and FROM position in the query.
bool view_field_named(const TableRef& t, const NameParts& name, FieldHdl* fh, FieldInfo* info, int* occ);
