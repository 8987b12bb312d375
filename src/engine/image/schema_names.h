// The SQL names of database items, sets, indexes and full-text fields from the 16-byte,
// blank-padded names the schema gives; and the item type code of a schema type letter.
//
// Threads: pure functions apart from the trace.
#pragma once

#include <string>

enum class SchemaNameKind { Item, Table, Other };

// The name of a 16-byte field: trailing blanks removed and every '-' made '_'. For items and
// tables every other character that is not A-Z, a digit or '_' then becomes '_'; when one did,
// *prior receives the name before that step and the trace (class 'S', level 2) says
// "Alias: Item %s as %s" or "Alias: Table %s as %s". *prior is emptied otherwise.
std::string schema_name(const char* field, SchemaNameKind kind, std::string* prior);

// The item type code of a type letter with the element size in bytes (X 1, U 2, B 3, I and D 4,
// K 5, E, L and S 6 at size 4 or 8 and 3 otherwise, P 7, Z 8); 0 for another letter.
int item_type_of_letter(char letter, int size);
