// The handles that name a column, a table and a FROM entry across the engine and the expression
// nodes. A new handle names nothing (every part -1).
//
// Threads: plain values, no shared state.
#pragma once

#include <compare>

// A column: database, table, field and element (-1 for a whole field, else the 0-based element
// of an array field). Ordered part by part in that order, the key order of the FIELD definitions.
struct FieldHdl {
    int db_idx = -1;
    int table_idx = -1;
    int field_idx = -1;
    int element_idx = -1;

    friend bool operator==(const FieldHdl&, const FieldHdl&) = default;
    friend std::strong_ordering operator<=>(const FieldHdl&, const FieldHdl&) = default;
};

// A table of an open database.
struct TableHdl {
    int db_idx = -1;
    int table_idx = -1;

    friend bool operator==(const TableHdl&, const TableHdl&) = default;
};

// A FROM entry: its position in its query.
struct IdxHdl {
    int occ = -1;

    friend bool operator==(const IdxHdl&, const IdxHdl&) = default;
};
