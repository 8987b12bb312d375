// Conversion and upper-casing tables of HP Roman-8 and ISO 8859-1, computed at compile time.
//
// Only the Roman-8 -> ISO 8859-1 table is written out; the inverse and both upper-casing tables are
// derived from it, so the four tables cannot drift apart.
#include "common/charset.h"

#include <array>

namespace {

using Table = std::array<unsigned char, 256>;

// Roman-8 codes 0xA0 to 0xFF as ISO 8859-1 codes (codes below 0xA0 are the same in both sets).
// The six characters ISO 8859-1 lacks use their Windows-1252 codes (0x83 f-hook, 0x88 circumflex,
// 0x8A S-caron, 0x98 tilde, 0x9A s-caron, 0x9F Y-diaeresis). Characters with no counterpart are
// replaced: no-break space, solid box and the undefined 0xFF by a blank, the spacing acute and
// grave accents by the apostrophe and the grave accent, the lira sign by the pound sign, the long
// dash by a hyphen.
constexpr unsigned char kRoman8High[96] = {
    0x20, 0xC0, 0xC2, 0xC8, 0xCA, 0xCB, 0xCE, 0xCF, 0x27, 0x60, 0x88, 0xA8, 0x98, 0xD9, 0xDB, 0xA3, // A0
    0xAF, 0xDD, 0xFD, 0xB0, 0xC7, 0xE7, 0xD1, 0xF1, 0xA1, 0xBF, 0xA4, 0xA3, 0xA5, 0xA7, 0x83, 0xA2, // B0
    0xE2, 0xEA, 0xF4, 0xFB, 0xE1, 0xE9, 0xF3, 0xFA, 0xE0, 0xE8, 0xF2, 0xF9, 0xE4, 0xEB, 0xF6, 0xFC, // C0
    0xC5, 0xEE, 0xD8, 0xC6, 0xE5, 0xED, 0xF8, 0xE6, 0xC4, 0xEC, 0xD6, 0xDC, 0xC9, 0xEF, 0xDF, 0xD4, // D0
    0xC1, 0xC3, 0xE3, 0xD0, 0xF0, 0xCD, 0xCC, 0xD3, 0xD2, 0xD5, 0xF5, 0x8A, 0x9A, 0xDA, 0x9F, 0xFF, // E0
    0xDE, 0xFE, 0xB7, 0xB5, 0xB6, 0xBE, 0x2D, 0xBC, 0xBD, 0xAA, 0xBA, 0xAB, 0x20, 0xBB, 0xB1, 0x20, // F0
};

constexpr Table make_roman8_to_iso() {
    Table t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c < 0xA0 ? c : kRoman8High[c - 0xA0]);
    return t;
}

constexpr Table kRoman8ToIso = make_roman8_to_iso();

// Inverse for every target of 128 or more; where two Roman-8 codes give the same target the higher
// one wins (walking upwards does that). ISO codes no Roman-8 code reaches become a blank.
constexpr Table make_iso_to_roman8() {
    Table t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c < 0xA0 ? c : 0x20);
    for (int c = 0xA0; c < 256; ++c)
        if (kRoman8ToIso[c] >= 0x80)
            t[kRoman8ToIso[c]] = static_cast<unsigned char>(c);
    return t;
}

constexpr Table kIsoToRoman8 = make_iso_to_roman8();

// Upper case of an ISO 8859-1 letter (ß, ÿ and µ have none inside the set).
constexpr int iso_upper(int c) {
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    return c;
}

constexpr Table make_iso_upshift() {
    Table t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(iso_upper(c));
    return t;
}

// Roman-8 letters are recognised through their ISO / Windows-1252 code. Beyond ISO 8859-1 the set
// holds s-caron and y-diaeresis, whose capitals it also holds. Roman-8 codes 0x80-0x9F are control
// codes, not letters, even though the same numbers are letters in Windows-1252.
constexpr int roman8_upper(int c) {
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c < 0xA0)
        return c;
    int iso = kRoman8ToIso[c];
    int up = iso == 0x9A ? 0x8A : iso == 0xFF ? 0x9F : iso_upper(iso);
    if (up == iso || up < 0x80)
        return c;
    for (int r = 0xA0; r < 256; ++r)
        if (kRoman8ToIso[r] == up)
            return r;
    return c;
}

constexpr Table make_roman8_upshift() {
    Table t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(roman8_upper(c));
    return t;
}

constexpr Table kIsoUpshift = make_iso_upshift();
constexpr Table kRoman8Upshift = make_roman8_upshift();

// Spot checks of the derivation, in both directions.
static_assert(kIsoToRoman8[0xA3] == 0xBB && kRoman8ToIso[0xAF] == 0xA3);
static_assert(kIsoToRoman8[0xD7] == 0x20 && kIsoToRoman8[0x9A] == 0xEC);
static_assert(kRoman8Upshift[0xEF] == 0xEE && kRoman8Upshift[0xEC] == 0xEB && kRoman8Upshift[0xDE] == 0xDE);
static_assert(kIsoUpshift[0xFF] == 0xFF && kIsoUpshift[0xF7] == 0xF7 && kIsoUpshift[0xE9] == 0xC9);

} // namespace

void zv__charset_init() {}

const unsigned char* zv__charset_roman8_to_iso() {
    return kRoman8ToIso.data();
}

const unsigned char* zv__charset_iso_to_roman8() {
    return kIsoToRoman8.data();
}

const unsigned char* zv__charset_upshift_table(int id) {
    if (id == ZV_CHARSET_ROMAN8)
        return kRoman8Upshift.data();
    if (id == ZV_CHARSET_ISO8859_1)
        return kIsoUpshift.data();
    return nullptr;
}
