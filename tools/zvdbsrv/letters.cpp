// zvdbsrv letters over the shared upper-casing tables (see letters.h).
#include "zvdbsrv/letters.h"

#include "common/charset.h"

namespace {

struct Letters {
    const unsigned char* upshift = nullptr;
    bool word[256] = {};
};

Letters g_letters;

// A letter has a case partner, or is one of the set's letters without one (in ISO 8859-1 the
// ordinals, micro, sharp s and y with diaeresis; in HP Roman-8 sharp s); digits count as well.
void choose(int id) {
    static const unsigned char caseless_iso[] = {0xAA, 0xB5, 0xBA, 0xDF, 0xFF};
    static const unsigned char caseless_roman8[] = {0xDE};
    Letters l;
    l.upshift = zv__charset_upshift_table(id);
    for (int c = 0; c < 256; ++c) {
        unsigned char u = l.upshift[c];
        if (u != c)
            l.word[c] = l.word[u] = true;
    }
    for (int c = '0'; c <= '9'; ++c)
        l.word[c] = true;
    if (id == ZV_CHARSET_ROMAN8) {
        for (unsigned char c : caseless_roman8)
            l.word[c] = true;
    } else {
        for (unsigned char c : caseless_iso)
            l.word[c] = true;
    }
    g_letters = l;
}

const Letters& letters() {
    if (g_letters.upshift == nullptr)
        choose(ZV_CHARSET_ISO8859_1);
    return g_letters;
}

} // namespace

void zv_letters_set(const std::string& charset) {
    choose(zv__charset_lookup(charset.c_str()) == ZV_CHARSET_ROMAN8 ? ZV_CHARSET_ROMAN8
                                                                    : ZV_CHARSET_ISO8859_1);
}

bool zv_is_word_char(unsigned char c) {
    return letters().word[c];
}

unsigned char zv_upper(unsigned char c) {
    return letters().upshift[c];
}
