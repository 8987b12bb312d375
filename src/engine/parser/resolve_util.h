// Small pieces shared by the resolution steps: binding a column node to a table field, and the
// name rules by which a column reference names a FROM table entry.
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

// Column titles compare without regard to case.
inline bool same_title(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}
