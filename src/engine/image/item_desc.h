// ItemDesc: one item of an IMAGE-style database as the engine's binding sees it (number, SQL
// name, type code, element size and count, flag word), and the item type codes.
//
// Threads: plain data owned by its database object; one thread at a time uses the engine.
#pragma once

#include <string>
#include <vector>

struct IndexDesc;

// Item type codes, from the type letter the schema gives.
enum ItemType {
    ItemType_X = 1, // character
    ItemType_U = 2, // upper-case character
    ItemType_B = 3, // raw bytes (also E, L, S of a size other than 4 and 8)
    ItemType_I = 4, // signed integer (I, D)
    ItemType_K = 5, // integer, handled as I
    ItemType_E = 6, // IEEE floating point (E, L, S of size 4 or 8)
    ItemType_P = 7, // packed decimal
    ItemType_Z = 8, // zoned decimal
};

// Flag-word bits: mask 6 value 2 marks a date item, value 4 a scaled number whose scale is held
// in bits 4-6.
inline constexpr int ItemFlag_KindMask = 6;
inline constexpr int ItemFlag_Date = 2;
inline constexpr int ItemFlag_Scaled = 4;
inline constexpr int ItemFlag_ScaleMask = 0x70;

struct ItemDesc {
    int itemno = 0;         // 1 and up; -1 for the record-number pseudo item
    std::string name;       // the SQL name
    std::string prior_name; // the name before the last rename; empty when never renamed
    int type = ItemType_X;
    int size = 0;  // bytes of one element
    int count = 1; // elements
    int flags = 0;
    // The indexes whose first segment is this item from its first byte, longest first segment
    // first (see schema_indexes.h).
    std::vector<IndexDesc*> indexes;

    bool is_char() const { return type >= ItemType_X && type <= ItemType_B; }
    bool is_date_item() const { return (flags & ItemFlag_KindMask) == ItemFlag_Date; }
};

// The type letter of a type code (X, U, B, I, K, E, P, Z), '?' for another code.
char item_type_letter(int type);
