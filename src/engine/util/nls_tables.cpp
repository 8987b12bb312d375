// The ISO 8859-1 and HP Roman-8 case and class tables, built at compile time from lists of byte
// ranges and case pairs so that each set reads as it is documented.
#include "engine/util/nls_tables.h"

#include "engine/util/nls_ctype.h"

namespace {

// Builds the upshift, downshift and class tables of both character sets at compile time from short
// lists of ranges. class_table marks letters and other printable bytes first, then digits and
// white space. case_table starts with every byte mapped to itself and applies the case runs in one
// direction, so a single list yields both shift tables of a set. A static_assert over inverse
// stops the build when a list pairs bytes inconsistently, and the accessors hand out references to
// the finished constants.
struct ByteRange {
    unsigned char lo, hi;
};

// Lower-case bytes lo..hi map to upper-case bytes upper_lo..
struct CaseRun {
    unsigned char lo, hi, upper_lo;
};

constexpr unsigned char kLetter = NLS_ALPHA | NLS_PRINT; // 9
constexpr unsigned char kDigit = NLS_DIGIT | NLS_PRINT;  // 10
constexpr unsigned char kBlank = NLS_SPACE | NLS_PRINT;  // 12

template <size_t L, size_t P>
constexpr ByteTable class_table(const ByteRange (&letters)[L], const ByteRange (&printable)[P]) {
    // Bytes that no range covers keep 0 and belong to no class, such as 0x7F and 0x80 to 0x9F in
    // the ISO set.
    ByteTable t{};
    // The inner counter is an int because a range may end at 0xFF, which an unsigned char could
    // never pass.
    for (const ByteRange& r : letters)
        for (int c = r.lo; c <= r.hi; ++c)
            t[c] = kLetter;
    for (const ByteRange& r : printable)
        for (int c = r.lo; c <= r.hi; ++c)
            t[c] = NLS_PRINT;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = kDigit;
    // Tab to carriage return are white space but not printable, while 0x20 below gets both bits.
    for (int c = 0x09; c <= 0x0D; ++c)
        t[c] = NLS_SPACE;
    t[0x20] = kBlank;
    return t;
}

template <size_t N> constexpr ByteTable case_table(const CaseRun (&runs)[N], bool up) {
    ByteTable t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c);
    for (const CaseRun& r : runs)
        for (int c = r.lo; c <= r.hi; ++c) {
            // The distance from lo is kept: in the run {0xE0, 0xF6, 0xC0} the byte 0xE4 is 4 past
            // lo and pairs with 0xC4.
            int upper = r.upper_lo + (c - r.lo);
            if (up)
                t[c] = static_cast<unsigned char>(upper);
            else
                t[upper] = static_cast<unsigned char>(c);
        }
    return t;
}

// Each table maps back what the other maps: the pairs hold no byte twice.
constexpr bool inverse(const ByteTable& up, const ByteTable& down) {
    // Bytes that map to themselves are passed over. If two lower-case bytes shared one upper-case
    // byte, down could lead back to just one of them and the other would fail here.
    for (int c = 0; c < 256; ++c)
        if ((up[c] != c && down[up[c]] != c) || (down[c] != c && up[down[c]] != c))
            return false;
    return true;
}

constexpr ByteRange kIsoLetters[] = {{0x41, 0x5A}, {0x61, 0x7A}, {0xAA, 0xAA}, {0xB5, 0xB5},
                                     {0xBA, 0xBA}, {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0xFF}};
constexpr ByteRange kIsoPrintable[] = {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}, {0xA0, 0xA9},
                                       {0xAB, 0xB4}, {0xB6, 0xB9}, {0xBB, 0xBF}, {0xD7, 0xD7}, {0xF7, 0xF7}};
// The gap at 0xF7 is the division sign, which has no case. 0xDF and 0xFF are letters without an
// upper-case form in this set, so they stay unchanged in both directions.
constexpr CaseRun kIsoCase[] = {{0x61, 0x7A, 0x41}, {0xE0, 0xF6, 0xC0}, {0xF8, 0xFE, 0xD8}};

constexpr ByteRange kRomanLetters[] = {{0x41, 0x5A}, {0x61, 0x7A}, {0xA1, 0xA7}, {0xAD, 0xAE},
                                       {0xB1, 0xB2}, {0xB4, 0xB7}, {0xC0, 0xF1}};
constexpr ByteRange kRomanPrintable[] = {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}, {0xA8, 0xAC},
                                         {0xAF, 0xB0}, {0xB3, 0xB3}, {0xB8, 0xBF}, {0xF2, 0xFE}};
// Outside a to z the pairs have no common distance (0xC0 goes to 0xA2, 0xC1 to 0xA4), so each is a
// run of one byte.
constexpr CaseRun kRomanCase[] = {
    {0x61, 0x7A, 0x41}, {0xB2, 0xB2, 0xB1}, {0xB5, 0xB5, 0xB4}, {0xB7, 0xB7, 0xB6}, {0xC0, 0xC0, 0xA2},
    {0xC1, 0xC1, 0xA4}, {0xC2, 0xC2, 0xDF}, {0xC3, 0xC3, 0xAE}, {0xC4, 0xC4, 0xE0}, {0xC5, 0xC5, 0xDC},
    {0xC6, 0xC6, 0xE7}, {0xC7, 0xC7, 0xED}, {0xC8, 0xC8, 0xA1}, {0xC9, 0xC9, 0xA3}, {0xCA, 0xCA, 0xE8},
    {0xCB, 0xCB, 0xAD}, {0xCC, 0xCC, 0xD8}, {0xCD, 0xCD, 0xA5}, {0xCE, 0xCE, 0xDA}, {0xCF, 0xCF, 0xDB},
    {0xD1, 0xD1, 0xA6}, {0xD4, 0xD4, 0xD0}, {0xD5, 0xD5, 0xE5}, {0xD6, 0xD6, 0xD2}, {0xD7, 0xD7, 0xD3},
    {0xD9, 0xD9, 0xE6}, {0xDD, 0xDD, 0xA7}, {0xE2, 0xE2, 0xE1}, {0xE4, 0xE4, 0xE3}, {0xEA, 0xEA, 0xE9},
    {0xEC, 0xEC, 0xEB}, {0xEF, 0xEF, 0xEE}, {0xF1, 0xF1, 0xF0}};

constexpr ByteTable kIsoUp = case_table(kIsoCase, true);
constexpr ByteTable kIsoDown = case_table(kIsoCase, false);
constexpr ByteTable kIsoIs = class_table(kIsoLetters, kIsoPrintable);
constexpr ByteTable kRomanUp = case_table(kRomanCase, true);
constexpr ByteTable kRomanDown = case_table(kRomanCase, false);
constexpr ByteTable kRomanIs = class_table(kRomanLetters, kRomanPrintable);

static_assert(inverse(kIsoUp, kIsoDown) && inverse(kRomanUp, kRomanDown));

// The members are filled by position and share one type, so a swapped order would still compile.
constexpr CharsetTables kIso{kIsoUp, kIsoDown, kIsoIs};
constexpr CharsetTables kRoman{kRomanUp, kRomanDown, kRomanIs};

} // namespace

const CharsetTables& nls_iso88591_tables() {
    return kIso;
}

const CharsetTables& nls_roman8_tables() {
    return kRoman;
}
