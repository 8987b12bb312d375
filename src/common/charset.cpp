// Charset name lookup and the byte-by-byte conversions between HP Roman-8 and ISO 8859-1.
#include "common/charset.h"

#include <cerrno>
#include <cstring>

namespace {

// Resolves charset names to ids and converts byte areas between the two sets through 256-entry
// lookup tables. The four public copy and map calls all end in convert, which picks its tables or
// refuses the ids before it writes a byte, then passes over the area once. No state is kept
// between calls.
struct CharsetName {
    const char* name;
    int id;
};

constexpr CharsetName kCharsetNames[] = {
    {"HPROMAN8", ZV_CHARSET_ROMAN8},      {"HP-ROMAN8", ZV_CHARSET_ROMAN8},
    {"ROMAN8", ZV_CHARSET_ROMAN8},        {"ISO8859/1", ZV_CHARSET_ISO8859_1},
    {"ISO88591", ZV_CHARSET_ISO8859_1},   {"ISO8859-1", ZV_CHARSET_ISO8859_1},
    {"ISO-8859-1", ZV_CHARSET_ISO8859_1},
};

// Whole-name comparison ignoring ASCII case only, whatever the process locale says.
bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 0x20);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 0x20);
        if (x != y)
            return false;
        // Both bytes are equal here, so one zero test ends both strings. "ROMAN" against "ROMAN8"
        // has already failed above, on 0 against '8'.
        if (x == 0)
            return true;
    }
}

// Conversion table of a pair of different ids, or null when the pair is not one we convert.
const unsigned char* conversion_table(int from, int to) {
    if (from == ZV_CHARSET_ROMAN8 && to == ZV_CHARSET_ISO8859_1)
        return zv__charset_roman8_to_iso();
    if (from == ZV_CHARSET_ISO8859_1 && to == ZV_CHARSET_ROMAN8)
        return zv__charset_iso_to_roman8();
    return nullptr;
}

// The one conversion loop: optional upper-casing table, then optional conversion table.
void translate(const unsigned char* upc, const unsigned char* conv, const unsigned char* src,
               unsigned char* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = src[i];
        if (upc)
            c = upc[c];
        // Must follow the upper-casing, whose table is indexed by codes of the source set: Roman-8
        // 0xC5 becomes 0xDC, then ISO 0xC9.
        if (conv)
            c = conv[c];
        dst[i] = c;
    }
}

int convert(int from, int to, bool upper, const void* src, void* dst, size_t n) {
    const unsigned char* upc = nullptr;
    if (upper) {
        // Looked up even when the ids are equal, so -1 to -1 fails here although the plain copy
        // accepts it.
        upc = zv__charset_upshift_table(from);
        if (!upc) {
            errno = EINVAL;
            return -1;
        }
    }
    const unsigned char* conv = nullptr;
    if (from != to) {
        conv = conversion_table(from, to);
        if (!conv) {
            errno = EINVAL;
            return -1;
        }
    }
    auto* s = static_cast<const unsigned char*>(src);
    auto* d = static_cast<unsigned char*>(dst);
    // Without upper-casing, equal ids get here unchecked, whatever their value. An empty or
    // in-place copy touches no memory, so null pointers are fine with n of 0.
    if (!upc && !conv) {
        if (n && s != d)
            std::memmove(d, s, n);
        return 0;
    }
    translate(upc, conv, s, d, n);
    return 0;
}

} // namespace

int zv__charset_lookup(const char* name) {
    if (!name)
        return ZV_CHARSET_NONE;
    for (const auto& entry : kCharsetNames)
        if (same_name(name, entry.name))
            return entry.id;
    return ZV_CHARSET_NONE;
}

int zv__charset_copy(int from, int to, const void* src, void* dst, size_t n) {
    return convert(from, to, false, src, dst, n);
}

int zv__charset_copy_upc(int from, int to, const void* src, void* dst, size_t n) {
    return convert(from, to, true, src, dst, n);
}

// Passing one area as source and destination works because translate reads each byte before
// storing its replacement at the same index.
int zv__charset_map(int from, int to, void* area, size_t n) {
    return convert(from, to, false, area, area, n);
}

int zv__charset_map_upc(int from, int to, void* area, size_t n) {
    return convert(from, to, true, area, area, n);
}
