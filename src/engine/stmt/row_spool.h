// RowSpool: the rows a write statement reads before its first write, so that a write never
// changes what its own query still has to read (an UPDATE of the column that drives the access
// path, a DELETE along a chain, an INSERT that reads its own table). Each row is a record number
// and the current values of the statement's value expressions, kept in a record file (in memory
// up to 1 MB, then in a private temporary file) and given back in the order they were added.
//
// A value keeps its own type per row, so a parameter or an expression whose type changes from
// row to row comes back as it was; a string keeps at most its slot's width (at least what the
// target column stores).
//
// Threads: a spool belongs to one statement execution, used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/query/bf.h"
#include "engine/util/field_info.h"
#include "expr/values/val_entry.h"

class RowSpool {
  public:
    // One value slot per entry of widths: the string width it keeps.
    explicit RowSpool(std::vector<int> widths);
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;
    ~RowSpool();

    // Appends a row: recno and the current values of values (one per slot). 0, or -1 with
    // q_status set (no memory, a failed temporary file).
    int Append(int recno, EXPR* const* values);
    // Loads row n (0-based) into the holders; 0 or -1 with q_status set.
    int Load(uint64_t n, int* recno);
    uint64_t size() const { return rows_; }
    // Whether the rows have moved from memory to the temporary file.
    bool spilled() const { return file_ != nullptr && file_->file != nullptr; }
    // The value of slot i of the row loaded last (owned by the spool).
    VAL_ENTRY* value(int i) const { return holders_[static_cast<size_t>(i)].get(); }

  private:
    std::vector<int> widths_;
    std::vector<ValPtr> holders_;
    std::vector<uint8_t> record_;
    BfPtr file_;
    uint64_t rows_ = 0;
};

// The slot width of a value bound for a column: wide enough for the value's own description, for
// anything the column stores, and for a number or a date as text.
int spool_width(const FieldInfo& value_info, const FieldInfo& target_info);
