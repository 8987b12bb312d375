// Views: named queries that CREATE VIEW defines and the catalog lists after the tables. A View is
// shared by its CREATE VIEW statement and the ViewList (counted references through
// std::shared_ptr); the last holder frees it with its query.
//
// Threads: process-global through Mgmt; one thread at a time uses the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "expr/expr_size.h"

struct ColumnInfo;
struct TableInfo;
class QuerySpec;

struct View {
    View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    ~View();

    std::string qualifier; // empty when not given
    std::string owner;     // empty when not given
    std::string name;
    std::vector<std::string> column_names; // as CREATE VIEW listed them; empty when none
    // The views this view's query was expanded from, held while it lives (declared before the
    // query, so the query that shares their parts goes first).
    std::vector<std::shared_ptr<View>> uses;
    std::unique_ptr<QuerySpec> select;

    // What a query that names the view takes on when it copies the view's trees, measured once
    // when the view is made: each column's tree, the WHERE, each join condition (in the order of
    // the query's), and the depth of the query's deepest subquery, which walks that start in a
    // copy may stack on it.
    std::vector<ExprSize> column_sizes;
    ExprSize where_size;
    std::vector<ExprSize> join_sizes;
    int subquery_depth = 0;

    int column_count() const { return static_cast<int>(column_names.size()); }

    // Column i (0-based): 0; one past the last -1 with q_status Q_NOTFOUND; else -1 with Q_INVVAL.
    int GetColumnInfo(int i, ColumnInfo* info) const;
    // Kind view, owner, name, cardinality -1; 0.
    int GetTableInfo(TableInfo* info) const;
};

using ViewRef = std::shared_ptr<View>;

class ViewList {
  public:
    ViewList() = default;
    ViewList(const ViewList&) = delete;
    ViewList& operator=(const ViewList&) = delete;
    ~ViewList();

    // Appends the view; -1 with Q_INVVAL and "Duplicate view name: %s" when a view of the same
    // name exists, whatever its owner.
    int Add(ViewRef view);
    // Removes the first view of that name (and owner, when one is given); -1 with Q_INVREL and
    // "Undevined view: %s" when none matches. The qualifier plays no role.
    int Delete(const char* qualifier, const char* owner, const char* name);
    View* Find(const char* qualifier, const char* owner, const char* name) const;
    // As Find, with a reference that keeps the view alive after a DROP VIEW.
    ViewRef FindRef(const char* qualifier, const char* owner, const char* name) const;
    // The n-th view (0-based) in creation order, or null.
    View* GetAt(int n) const;
    void DeleteAll();
    int count() const { return static_cast<int>(views_.size()); }

  private:
    std::vector<ViewRef>::const_iterator Match(const char* owner, const char* name) const;

    std::vector<ViewRef> views_;
};
