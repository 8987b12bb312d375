// QuerySpec: the compiled form of one SELECT, and the hooks through which expression nodes reach
// the query they belong to: the rows of a subquery, its correlation, the type of its first
// column, and the index-access candidates that predicates offer to the optimiser.
//
// The engine defines these members; the expression library only calls them, so it links without
// the engine. The expression tests link their own definitions of the hooks instead (doubles in
// tests/expr): every member that the expression tests reach must stay linkable there, which is
// why the column list is inline.
//
// Threads: a query belongs to one statement and is used by the thread that runs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/util/field_info.h"
#include "expr/val_entry.h"

class VAL_ENTRY;
struct IdxHdl;
struct OptimKeyInfo;

// One result column: its title, its expression (owned) and the description of its values.
struct QueryColumn {
    std::string title;
    std::unique_ptr<EXPR> expr;
    FieldInfo info;
};

class QuerySpec {
  public:
    QuerySpec() = default;
    QuerySpec(const QuerySpec&) = delete;
    QuerySpec& operator=(const QuerySpec&) = delete;

    // Appends a result column (the query takes it over).
    void AddColumn(std::unique_ptr<QueryColumn> column) {
        columns.push_back(std::move(column));
        col_cnt = static_cast<int>(columns.size());
    }

    // The result columns in select-list order; col_cnt is always their number.
    int col_cnt = 0;
    std::vector<std::unique_ptr<QueryColumn>> columns;

    // Runs the subquery from its start and fetches its first row: 0 with *out the current value
    // of the first result column (owned by the subquery, overwritten by later fetches);
    // Q_NOTFOUND at the end of data (a correlated subquery stays open, an uncorrelated one is
    // closed); any other status after closing the subquery.
    int SubqueryFirst(VAL_ENTRY** out);
    // The next row of the subquery opened by SubqueryFirst, with the same results.
    int SubqueryNext(VAL_ENTRY** out);
    // True when every column of an enclosing query that this subquery reads is loaded for the
    // current row (at once when it reads none); the subquery nodes answer NULL otherwise.
    bool LinksUnchanged();
    // Copies the type description of the first result column into *info; returns 0.
    int GetFirstColumnInfo(FieldInfo* info);
    // The correlated mark: the subquery refers to a column of an enclosing query.
    bool IsCorrelated() const;
    // Weighs one index-access candidate for the FROM entry occ and keeps what it needs of it;
    // the caller's record may be released after the call. Cannot fail.
    void AddOptimCandidate(const IdxHdl& occ, const OptimKeyInfo& key);
};
