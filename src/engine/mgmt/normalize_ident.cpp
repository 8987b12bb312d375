// NormalizeIdent: the upper-case identifier form of an alias or a path's last component.
#include "engine/mgmt/normalize_ident.h"

#include <cstring>

// Builds the converted copy byte by byte and discards it when no byte differed, so on null the
// caller goes on with its own text. For example, "my-db1" becomes "MY_DB1", while "DB_1" gives
// null.
std::unique_ptr<char[]> NormalizeIdent(const char* text) {
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    size_t len = std::strlen(text);
    auto out = std::make_unique<char[]>(len + 1);
    bool changed = false;
    for (size_t i = 0; i < len; ++i) {
        // Bytes above 127 match no range, so a two-byte UTF-8 letter becomes two underscores.
        unsigned char c = static_cast<unsigned char>(text[i]);
        char r;
        if (c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            r = static_cast<char>(c);
        else if (c >= 'a' && c <= 'z')
            r = static_cast<char>(c - 'a' + 'A');
        else
            r = '_';
        changed |= r != static_cast<char>(c);
        out[i] = r;
    }
    out[len] = '\0';
    if (!changed)
        return nullptr;
    return out;
}
