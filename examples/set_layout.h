// Record layouts of an open database's sets, as the example programs need them: each set's name,
// type, record length and items (type, size, element count, flag word), asked through DBINFO, and
// where an item lies within a record.
//
// Threads: one thread uses the client library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace example {

struct Item {
    std::string name;
    char type = 'X';
    int size = 0, count = 0; // bytes of one element, elements
    uint32_t flags = 0;      // the flag word: 4 | (scale + 1) << 4 for scaled numbers
};

struct SetLayout {
    std::string name;
    char type = 'D'; // 'M' manual master, 'A' automatic master, 'D' detail
    int32_t rec_len = 0;
    std::vector<Item> items; // in record order
};

// A fixed-width field without its trailing blanks and NULs.
std::string trimmed(const char* p, std::size_t n);
// A native signed 32-bit integer at p (DBINFO answers come in the caller's byte order).
int32_t int_at(const uint8_t* p);

// Fills out for set (a number or a name) through DBINFO -202, 104 and 102. False with the
// condition in status.
bool load_set_layout(uint32_t db, const void* set, SetLayout& out, int32_t* status);

// "manual master", "automatic master" or "detail".
const char* set_kind(char type);

// Byte offset of the named item within a record, with the item in *item; -1 (and null) when the
// set has no such item.
int item_offset(const SetLayout& layout, const std::string& name, const Item** item);

} // namespace example
