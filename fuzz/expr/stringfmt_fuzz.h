// Fuzz entry of STRINGFMT (libFuzzer signature; see fuzz_check.h) and the argument node it and
// the unit tests use for values that are not known when a statement is prepared.
//
// Threads: one thread at a time (the engine status is process-wide).
#pragma once

#include <cstddef>
#include <cstdint>

#include "expr/values/val_entry.h"

// An argument whose value is v but which is not constant: its description is v's (a string's
// width its length), so the width estimate treats it as any value of its type.
ExprPtr fuzz_row_value(ValPtr v);

// The input is a header of up to three typed values (a count byte, then per value a type byte and
// eight payload bytes; missing bytes read as 0) followed by the format. STRINGFMT over the values
// as constants and as row values: both derive (or refuse a "%s" of a non-string) and give the same
// outcome, a text of at most 1023 bytes within each declared width, or an orderly refusal.
int fuzz_stringfmt(const uint8_t* data, size_t size);
