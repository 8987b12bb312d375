// GroupResults: the result columns of a grouped SELECT written to the client straight from the
// group record the fetch read, without decoding the record into the column references and
// aggregates and evaluating them. Served only when every column is a grouped column or a plain
// aggregate over Int or Double values and nothing else reads the decoded values (no HAVING, no
// ORDER BY, no DISTINCT, no UNION, no subquery); any other query keeps the general path.
//
// Threads: part of a statement, used by the one thread that runs it.
#pragma once

#include <memory>
#include <vector>

#include "engine/query/tmp_table.h"
#include "engine/util/value_codes.h"

class QuerySpec;

class GroupResults {
  public:
    // Chooses after a successful run (the groups are built, none fetched yet) whether query's
    // columns are served; when they are, marks the query so its fetch leaves the record undecoded.
    void Plan(QuerySpec& query);
    // Gives every column back to the general path.
    void Drop(QuerySpec& query);
    // After a fetch of the query: whether it delivered a group (its record is current).
    void Fetched(bool row) { row_ = row; }
    bool Serves(int i) const { return table_ != nullptr && static_cast<size_t>(i) < fields_.size(); }
    // Column i (served) of the current group in client form; NULL when no group is current.
    void Write(int i, ResultValue* out, std::unique_ptr<char[]>* buffer, int* buffer_size) const;

  private:
    const TmpTable* table_ = nullptr; // set while the columns are served
    std::vector<TmpTable::ResultField> fields_;
    bool row_ = false;
};
