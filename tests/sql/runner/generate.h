// Generated data files for the SQL case files: "generate SET ROWS PATTERN" writes a set's data
// file from a pattern, so cases over many rows need no large checked-in data.
//
// A pattern gives one column per item of the set, in record order, separated by '|':
//   seq [START]      START, START+1, ... (START defaults to 1)
//   mod N            1, 2, ..., N, 1, 2, ...
//   div N            1 for the first N rows, 2 for the next N, ...
//   const TEXT       the text on every row (the rest of the column, blanks kept inside)
//   blank            the empty value
// Each number column may be followed by "prefix TEXT" (the text before the number) and
// "blank-every N" (every N-th row, counting from 1, has the empty value instead).
//
// Threads: plain functions.
#pragma once

#include <string>

namespace sql_runner {

// The data-file text of rows rows of the pattern; false with the reason in *error.
bool generate_rows(long rows, const std::string& pattern, std::string* text, std::string* error);

} // namespace sql_runner
