// Character-set selection, case shifts and the letter test over the current tables.
#include "engine/util/nls_ctype.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "engine/util/nls_tables.h"

// Points to the case and class tables of the current character set and maps text through them byte
// by byte. nls_set_charset moves the pointers to the built-in tables, which it does not copy. The
// shifts and nls_isalpha fetch their table through require, which aborts on a null pointer, so a
// set has to be selected before them.
const unsigned char* ctype_upshift = nullptr;
const unsigned char* ctype_downshift = nullptr;
const unsigned char* ctype_is = nullptr;

namespace {

const char* charset_name = "iso88591";

// Using a table before a set was picked is a programming error; it stops the process in every
// build type, naming the table.
const unsigned char* require(const unsigned char* table, const char* name) {
    if (table == nullptr) {
        std::fprintf(stderr, "Assertion failed: %s\n", name);
        std::abort();
    }
    return table;
}

char* shift(char* dst, const char* src, const unsigned char* table) {
    // Each byte is replaced by exactly one byte, so working in place is possible and dst needs
    // strlen(src) + 1 bytes.
    while (*src != '\0')
        *dst++ = static_cast<char>(table[static_cast<unsigned char>(*src++)]);
    *dst = '\0';
    // dst now stands on the NUL, so a caller can go on appending there.
    return dst;
}

} // namespace

const char* nls_set_charset(const char* name) {
    if (name != nullptr && strcasecmp(name, "HPROMAN8") == 0) {
        const CharsetTables& roman = nls_roman8_tables();
        ctype_upshift = roman.upshift.data();
        ctype_downshift = roman.downshift.data();
        ctype_is = roman.is.data();
        charset_name = "roman8";
        return charset_name;
    }
    const CharsetTables& iso = nls_iso88591_tables();
    // Any other name leaves ctype_is alone: after "HPROMAN8" the Roman-8 class table stays in use
    // beside the ISO shifts.
    if (name != nullptr && strcasecmp(name, "ISO8859-1") == 0)
        ctype_is = iso.is.data();
    ctype_upshift = iso.upshift.data();
    ctype_downshift = iso.downshift.data();
    charset_name = "iso88591";
    return charset_name;
}

const char* nls_charset_name() {
    return charset_name;
}

char* nls_upshift(char* dst, const char* src) {
    return shift(dst, src, require(ctype_upshift, "ctype_upshift"));
}

char* nls_upshift_n(char* dst, const char* src, size_t n) {
    const unsigned char* table = require(ctype_upshift, "ctype_upshift");
    // Counts bytes and does not stop at a NUL.
    for (size_t i = 0; i < n; ++i)
        dst[i] = static_cast<char>(table[static_cast<unsigned char>(src[i])]);
    return dst + n;
}

char* nls_downshift(char* dst, const char* src) {
    return shift(dst, src, require(ctype_downshift, "ctype_downshift"));
}

int nls_isalpha(int c) {
    // The mask keeps a negative char inside the table: -28 becomes 0xE4.
    return (require(ctype_is, "ctype_is")[c & 0xFF] & (NLS_ALPHA | NLS_DIGIT)) != 0 ? 1 : 0;
}
