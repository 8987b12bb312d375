// zvdbsrv letters over the engine's character tables (see letters.h).
#include "zvdbsrv/letters.h"

#include "engine/util/nls_ctype.h"

namespace {

void ensure_tables() {
    if (ctype_upshift == nullptr)
        nls_set_charset("ISO8859-1");
}

} // namespace

void zv_letters_set(const std::string& charset) {
    nls_set_charset(charset.c_str());
}

bool zv_is_word_char(unsigned char c) {
    ensure_tables();
    return nls_isalpha(c) != 0;
}

unsigned char zv_upper(unsigned char c) {
    ensure_tables();
    return ctype_upshift[c];
}
