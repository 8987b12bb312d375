// schema_names: SQL names of schema objects and item type codes of type letters.
#include "engine/image/schema_names.h"

#include "common/gdebug.h"
#include "engine/image/item_desc.h"

namespace {

// Turns the fixed-width names of the schema into SQL names and its type letters into item type
// codes. schema_name cuts the field to its text, replaces dashes, and for items and tables
// replaces what else plain refuses, handing back the earlier spelling.
constexpr int kNameField = 16;

bool plain(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::string schema_name(const char* field, SchemaNameKind kind, std::string* prior) {
    int n = 0;
    // A name that fills all 16 bytes has no terminator, so the width ends the scan.
    while (n < kNameField && field[n] != '\0')
        ++n;
    while (n > 0 && field[n - 1] == ' ')
        --n;
    std::string name(field, static_cast<size_t>(n));
    for (char& c : name) {
        if (c == '-')
            c = '_';
    }
    if (prior)
        prior->clear();
    if (kind == SchemaNameKind::Other)
        return name;
    // "CUST-NO#" is "CUST_NO#" by now; it becomes "CUST_NO_" and *prior gets "CUST_NO#". A dash
    // alone leaves *prior empty.
    std::string sql = name;
    bool replaced = false;
    for (char& c : sql) {
        if (!plain(c)) {
            c = '_';
            replaced = true;
        }
    }
    if (replaced) {
        if (prior)
            *prior = name;
        gdebug_printf('S', 2, "Alias: %s %s as %s", kind == SchemaNameKind::Item ? "Item" : "Table",
                      name.c_str(), sql.c_str());
    }
    return sql;
}

int item_type_of_letter(char letter, int size) {
    switch (letter) {
    case 'X':
        return ItemType_X;
    case 'U':
        return ItemType_U;
    case 'B':
        return ItemType_B;
    case 'I':
    case 'D':
        return ItemType_I;
    case 'K':
        return ItemType_K;
    case 'E':
    case 'L':
    case 'S':
        return size == 4 || size == 8 ? ItemType_E : ItemType_B;
    case 'P':
        return ItemType_P;
    case 'Z':
        return ItemType_Z;
    default:
        return 0;
    }
}
