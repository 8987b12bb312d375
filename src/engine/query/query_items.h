// The parts of a compiled query: a result column, a GROUP BY item, an ORDER BY item, a FROM
// entry and an outer join's ON condition. Each owns its expression (or access path) and its texts; a FROM
// entry's copy shares the access path of the original without owning it, so that the path is deleted once.
//
// Threads: owned by one query, used by the thread that runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/mgmt/vaccess.h"
#include "engine/util/field_info.h"
#include "engine/util/handles.h"
#include "expr/expr.h"
#include "expr/values/val_entry.h"

class QuerySpec;
class VDb;
struct View;

// One result column: its title, its expression (owned) and the description of its values.
struct QueryColumn {
    QueryColumn() = default;
    // A copy whose expression is copied in mode (a copy mode other than the prepare walk).
    QueryColumn(const QueryColumn& other, uint32_t mode);
    QueryColumn& operator=(const QueryColumn&) = delete;

    // Titles an untitled column n (0-based) "COL#<n+1>"; the description takes the title as its
    // heading when it has none.
    void SetDefaultTitle(int n);
    // Runs the prepare walk of the expression's copy, which must leave no copy behind.
    void PrepareFullExprCopy();

    std::string title;
    std::unique_ptr<EXPR> expr;
    FieldInfo info;
    // Written by its statement straight from the fetched record: the plain fetch leaves the
    // expression unevaluated.
    bool direct = false;
};

// A GROUP BY item: its own expression, or the 1-based number of the result column it names.
struct GroupItem {
    ExprPtr expr; // null when col_idx names a result column
    FieldInfo info;
    int col_idx = 0;
};

// An ORDER BY item: like a GROUP BY item, with its direction.
struct OrderItem {
    int desc = 0;
    ExprPtr expr; // null when col_idx names a result column
    FieldInfo info;
    int col_idx = 0;
};

// One FROM entry.
struct TableRef {
    TableRef() = default;
    // Takes every member, the access path without owning it.
    TableRef(const TableRef& other);
    TableRef& operator=(const TableRef&) = delete;
    ~TableRef() = default;

    // Makes path the entry's access path, owned by the entry.
    void SetAccess(std::unique_ptr<VAccess> path);

    int owns_access = 1;
    int from_idx = -1;
    std::string qualifier;
    std::string owner;
    std::string table;
    std::string alias;
    int oj_dep = 0; // 1 + the entry an outer-joined entry depends on; 0 when not outer-joined
    TableHdl hdl;
    VDb* db = nullptr;         // the entry's database (not owned)
    VAccess* access = nullptr; // the access path; owned through access_owned when owns_access
    View* view = nullptr;      // the view the entry names (not owned)
    int view_from_idx = 0;
    int view_occ_offset = 0;
    QuerySpec* subquery = nullptr; // a FROM subquery, owned by the query's subquery list

  private:
    std::unique_ptr<VAccess> access_owned;
};

// The ON condition of one outer join and the FROM entry (its from_idx) that the join brings in.
struct JoinOn {
    int from_idx = -1;
    ExprPtr cond;
};
