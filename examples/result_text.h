// Result rows of the SQL engine as text, for the example programs: one value shown by its type
// (NULL as NULL, numbers with their column's scale, dates and times in ISO form) and a result set
// laid out as a table under its column titles.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/vrex.h"

namespace example {

// The text of one value; "?" for a type or size the engine does not send. scale: decimals of a
// floating-point column (0: as many as the value needs).
std::string value_text(const ResultValue& value, int scale);

// A result set collected row by row, then printed with every column as wide as its widest entry;
// numbers and their titles are aligned to the right.
class ResultTable {
  public:
    void add_column(const std::string& title, bool numeric);
    void add_row(std::vector<std::string> row);
    std::size_t rows() const { return rows_.size(); }
    // Titles, a rule, the rows and the row count.
    void print(std::FILE* out) const;

  private:
    std::vector<std::string> titles_;
    std::vector<bool> numeric_;
    std::vector<std::vector<std::string>> rows_;
};

} // namespace example
