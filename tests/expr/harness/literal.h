// Literal values of the expression case tables, and a canonical text of any value so that an
// expected and an actual value compare as texts.
//
// Literals: 12 (Int), 2.5 1e20 nan inf -inf (Double), 'it''s' (String), d:2000-01-31,
// t:12:30:05, ts:2000-01-31T12:30:05, d#-3600 t#5 ts#86400 (raw seconds), null:T (a value
// created NULL; T one of int double string date time ts), nodate:T (a date type holding the
// no-date value, not flagged NULL), xnull:T (a date type made NULL by SetNull), invalid (the
// plain value of no type). A string literal or null:string may end in /N, its declared width.
//
// Threads: test-only, one thread.
#pragma once

#include <string>

#include "expr/values/val_entry.h"

namespace expr_test {

// Parses one literal token into *out; false (with *err) when it is none.
bool parse_literal(const std::string& token, ValPtr* out, std::string* err);

// The value of a literal written in a test; a malformed one fails the test and gives null.
ValPtr literal_value(const std::string& token);

// Whether token has the form of a literal (it may still be malformed).
bool looks_like_literal(const std::string& token);

// The type of a type word (int double string date time ts, 0 for none); false when unknown.
bool parse_type_word(const std::string& word, FieldType* out);
// The type of a type word, FldType_Invalid for none or an unknown word.
FieldType type_word(const std::string& word);

// int:5, double:2.5, string:'abc', date#0, nodate:date, null:time, xnull:ts, invalid,
// param:unbound; a value with a declared width adds " width=N".
std::string canonical(VAL_ENTRY* v);

} // namespace expr_test
