// DirectResults: the result columns of a plain SELECT over one FROM entry that are stored columns
// in their own type, written to the client straight from the record the access path fetched,
// without the column reference's value, its evaluation and the conversion of that value. Every
// other column (an expression, a converted column, any column of a join, a grouped, sorted,
// DISTINCT, aggregate or UNION query) keeps the general path. A column that nothing but such
// results reads is not loaded at all.
//
// Threads: part of a statement, used by the one thread that runs it.
#pragma once

#include <memory>
#include <vector>

#include "engine/mgmt/vdb.h"
#include "engine/util/value_codes.h"

class QuerySpec;

class DirectResults {
  public:
    // Chooses the direct columns of query after a successful run (the paths are set up, no row
    // fetched yet); marks them in the query so that its fetch leaves them unevaluated.
    void Plan(QuerySpec& query);
    // Gives every column back to the general path.
    void Drop(QuerySpec& query);
    // After a fetch of the query: whether it delivered a row (the record the path now holds).
    void Fetched(bool row) { row_ = row; }
    bool Serves(int i) const { return db_ != nullptr && columns_[static_cast<size_t>(i)].info != nullptr; }
    // Column i (served) of the current row in client form; NULL when no row is current.
    void Write(int i, ResultValue* out, std::unique_ptr<char[]>* buffer, int* buffer_size) {
        const DirectColumn& c = columns_[static_cast<size_t>(i)];
        const char* record = row_ ? *cursor_.record : nullptr;
        if (c.offset < 0 && row_)
            c.write(c, reinterpret_cast<const char*>(cursor_.recno), out, buffer, buffer_size);
        else if (record != nullptr)
            c.write(c, record + c.offset, out, buffer, buffer_size);
        else
            WriteNull(c, out, buffer, buffer_size);
    }
    // The number of columns served (0 when the query is not served).
    int count() const;

    bool allowed = true; // off: every column takes the general path

  private:
    static void WriteNull(const DirectColumn& c, ResultValue* out, std::unique_ptr<char[]>* buffer,
                          int* buffer_size);

    VDb* db_ = nullptr; // set while columns are served
    VAccess* access_ = nullptr;
    std::vector<DirectColumn> columns_; // per result column; info null: general path
    DirectCursor cursor_;               // the path's current record, read only while row_
    bool row_ = false;
};
