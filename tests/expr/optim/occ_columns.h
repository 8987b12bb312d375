// Columns of numbered FROM entries for the index-candidate tests: a stored column with a name,
// a type, a field handle and the FROM entry it belongs to, owned by the links made to it.
//
// Threads: test-only, one thread.
#pragma once

#include "expr/field_value.h"

namespace expr_test {

// A new stored column of FROM entry occ (field number field); delete it only if no link is made.
FIELD_VALUE* occ_column(const char* name, FieldType type, int occ, int field);

} // namespace expr_test
