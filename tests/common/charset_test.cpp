// Character sets: name lookup, the HP Roman-8 <-> ISO 8859-1 tables, upper-casing and the
// copy/map entry points with their failures.
#include "common/charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the conversion between two character sets, id 0 for Roman-8 and id 1 for ISO 8859-1,
// together with upper-casing in each. Names are resolved to ids first; the tables are then tested
// one code at a time through single-byte copies and compared with a hand-written table, its
// inverse and a list of letter pairs. The last tests run whole strings through the copying and the
// in-place calls, plain and upper-casing, and fix which id combinations fail.
TEST(CharsetLookup, KnownAndUnknownNames) {
    // Case is ignored but the rest of the name must match in full: a trailing blank, a missing
    // part such as "ISO8859" or a longer name such as "ISO8859-15" gives -1.
    const std::pair<const char*, int> cases[] = {
        {"HPROMAN8", 0},  {"HP-ROMAN8", 0},  {"ROMAN8", 0},    {"hproman8", 0},   {"Roman8", 0},
        {"ISO8859/1", 1}, {"ISO88591", 1},   {"ISO8859-1", 1}, {"ISO-8859-1", 1}, {"iso-8859-1", 1},
        {"", -1},         {"ROMAN", -1},     {"ISO8859", -1},  {"HPROMAN8 ", -1}, {"ISO8859-15", -1},
        {"UTF-8", -1},    {"XHPROMAN8", -1},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(zv__charset_lookup(name), id) << name;
    EXPECT_EQ(zv__charset_lookup(nullptr), -1);
}

// Roman-8 0xA0..0xFF as ISO 8859-1 / Windows-1252 codes, row by row.
const unsigned char kRoman8High[6][16] = {
    {0x20, 0xC0, 0xC2, 0xC8, 0xCA, 0xCB, 0xCE, 0xCF, 0x27, 0x60, 0x88, 0xA8, 0x98, 0xD9, 0xDB, 0xA3},
    {0xAF, 0xDD, 0xFD, 0xB0, 0xC7, 0xE7, 0xD1, 0xF1, 0xA1, 0xBF, 0xA4, 0xA3, 0xA5, 0xA7, 0x83, 0xA2},
    {0xE2, 0xEA, 0xF4, 0xFB, 0xE1, 0xE9, 0xF3, 0xFA, 0xE0, 0xE8, 0xF2, 0xF9, 0xE4, 0xEB, 0xF6, 0xFC},
    {0xC5, 0xEE, 0xD8, 0xC6, 0xE5, 0xED, 0xF8, 0xE6, 0xC4, 0xEC, 0xD6, 0xDC, 0xC9, 0xEF, 0xDF, 0xD4},
    {0xC1, 0xC3, 0xE3, 0xD0, 0xF0, 0xCD, 0xCC, 0xD3, 0xD2, 0xD5, 0xF5, 0x8A, 0x9A, 0xDA, 0x9F, 0xFF},
    {0xDE, 0xFE, 0xB7, 0xB5, 0xB6, 0xBE, 0x2D, 0xBC, 0xBD, 0xAA, 0xBA, 0xAB, 0x20, 0xBB, 0xB1, 0x20},
};

// ISO 8859-1 codes that no Roman-8 code reaches.
const std::set<int> kIsoUnreached = {0xA0, 0xA6, 0xA9, 0xAC, 0xAD, 0xAE, 0xB2,
                                     0xB3, 0xB4, 0xB8, 0xB9, 0xD7, 0xF7};
// Roman-8 codes that do not come back: those replaced on the way to ISO 8859-1, and the control
// codes whose numbers are the Windows-1252 codes of Roman-8 letters (those come back as the letter).
const std::set<int> kRoman8Replaced = {0xA0, 0xA8, 0xA9, 0xAF, 0xF6, 0xFC, 0xFF,
                                       0x83, 0x88, 0x8A, 0x98, 0x9A, 0x9F};

// Converts one code from id 0 to id 1. A failing call is recorded but does not stop the test, and
// out is then still 0 unless the call wrote to it.
unsigned char to_iso(int c) {
    unsigned char in = static_cast<unsigned char>(c), out = 0;
    EXPECT_EQ(zv__charset_copy(0, 1, &in, &out, 1), 0);
    return out;
}

unsigned char to_roman8(int c) {
    unsigned char in = static_cast<unsigned char>(c), out = 0;
    EXPECT_EQ(zv__charset_copy(1, 0, &in, &out, 1), 0);
    return out;
}

TEST(CharsetTables, Roman8ToIsoMatchesTheTable) {
    // Codes below 0xA0 pass unchanged in this direction, 0x80 to 0x9F included.
    for (int c = 0; c < 0xA0; ++c)
        EXPECT_EQ(to_iso(c), c) << c;
    // The row counts from 0xA0 and the column is the low digit: 0xBB is row 1, column 11, which
    // holds 0xA3.
    for (int c = 0xA0; c < 0x100; ++c)
        EXPECT_EQ(to_iso(c), kRoman8High[(c - 0xA0) / 16][c % 16]) << std::hex << c;
}

TEST(CharsetTables, IsoToRoman8IsTheInverse) {
    // These six codes are left out because Roman-8 letters convert to them, so they go back to the
    // letter and not to themselves: Roman-8 0xBE becomes 0x83, and 0x83 must return as 0xBE.
    const int cp1252_extras[] = {0x83, 0x88, 0x8A, 0x98, 0x9A, 0x9F};
    for (int c = 0; c < 0xA0; ++c) {
        bool extra =
            std::find(std::begin(cp1252_extras), std::end(cp1252_extras), c) != std::end(cp1252_extras);
        if (!extra) {
            EXPECT_EQ(to_roman8(c), c) << c;
        }
    }
    // Codes without a Roman-8 counterpart become a space.
    for (int c : kIsoUnreached)
        EXPECT_EQ(to_roman8(c), 0x20) << std::hex << c;
    // Two Roman-8 codes give the pound sign; the higher one comes back.
    EXPECT_EQ(to_roman8(0xA3), 0xBB);
    // 0xAF is the second code that gives 0xA3. It comes back as 0xBB, which is why it is listed in
    // kRoman8Replaced.
    EXPECT_EQ(to_iso(0xAF), 0xA3);
    EXPECT_EQ(to_roman8(0x9A), 0xEC);
    EXPECT_EQ(to_roman8(0x9F), 0xEE);
}

TEST(CharsetTables, RoundTripBothWays) {
    int roman8_back = 0, iso_back = 0;
    for (int c = 0; c < 0x100; ++c) {
        // Excluded codes lose their identity on the way: Roman-8 0xA9 becomes 0x60, and 0x60
        // converts back to 0x60.
        if (!kRoman8Replaced.count(c)) {
            EXPECT_EQ(to_roman8(to_iso(c)), c) << "Roman-8 " << std::hex << c;
            ++roman8_back;
        }
        if (!kIsoUnreached.count(c)) {
            EXPECT_EQ(to_iso(to_roman8(c)), c) << "ISO " << std::hex << c;
            ++iso_back;
        }
    }
    // Fixes the size of both exclusion sets, so adding a code to silence a failure above fails
    // here. The codes that survive number 243 on each side.
    EXPECT_EQ(roman8_back, 256 - 13);
    EXPECT_EQ(iso_back, 256 - 13);
}

TEST(CharsetUpshift, Iso8859_1) {
    const unsigned char* t = zv__charset_upshift_table(1);
    ASSERT_NE(t, nullptr);
    for (int c = 0; c < 0x100; ++c) {
        // Lower and upper case lie 0x20 apart in this set. 0xF7 falls inside the range but is the
        // division sign; 0xDF and 0xFF lie outside it and stay as they are.
        bool lower = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
        EXPECT_EQ(t[c], lower ? c - 0x20 : c) << std::hex << c;
    }
}

TEST(CharsetUpshift, Roman8) {
    // Lower-case Roman-8 letters and their capitals; ß (0xDE) and µ (0xF3) have none in the set.
    const std::pair<int, int> pairs[] = {
        {0xB2, 0xB1}, {0xB5, 0xB4}, {0xB7, 0xB6}, {0xC0, 0xA2}, {0xC1, 0xA4}, {0xC2, 0xDF}, {0xC3, 0xAE},
        {0xC4, 0xE0}, {0xC5, 0xDC}, {0xC6, 0xE7}, {0xC7, 0xED}, {0xC8, 0xA1}, {0xC9, 0xA3}, {0xCA, 0xE8},
        {0xCB, 0xAD}, {0xCC, 0xD8}, {0xCD, 0xA5}, {0xCE, 0xDA}, {0xCF, 0xDB}, {0xD1, 0xA6}, {0xD4, 0xD0},
        {0xD5, 0xE5}, {0xD6, 0xD2}, {0xD7, 0xD3}, {0xD9, 0xE6}, {0xDD, 0xA7}, {0xE2, 0xE1}, {0xE4, 0xE3},
        {0xEA, 0xE9}, {0xEC, 0xEB}, {0xEF, 0xEE}, {0xF1, 0xF0},
    };
    unsigned char expected[256];
    for (int c = 0; c < 256; ++c)
        expected[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    // Roman-8 capitals lie at no fixed distance, 0xC5 going to 0xDC and 0xD4 to 0xD0, so each pair
    // overrides the default set above. Codes not listed must map to themselves.
    for (auto [lower, upper] : pairs)
        expected[lower] = static_cast<unsigned char>(upper);
    const unsigned char* t = zv__charset_upshift_table(0);
    ASSERT_NE(t, nullptr);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(t[c], expected[c]) << std::hex << c;
    // Ids on either side of the valid 0 and 1 give no table, so a caller has to check for null
    // before indexing.
    EXPECT_EQ(zv__charset_upshift_table(-1), nullptr);
    EXPECT_EQ(zv__charset_upshift_table(2), nullptr);
}

// from and to are set ids, and upper selects the upper-casing variants of the calls. out is
// compared only when rc is 0.
struct PairCase {
    int from, to;
    bool upper;
    int rc;
    std::string in, out;
};

TEST(CharsetCopy, PairsAndFailures) {
    // Plain calls with equal ids succeed even for the unknown -1 and 2 and leave the bytes alone;
    // different ids must both be known. Upper-casing needs a table, so it fails for unknown ids
    // even when they are equal. From 0 to 1, "\xEC" gives "\x8A": Roman-8 0xEC is raised to 0xEB,
    // which converts to 0x8A. Converting first would give 0x9A, which the ISO table does not
    // raise.
    const PairCase cases[] = {
        {-1, -1, false, 0, "a\xA3z", "a\xA3z"},
        {0, 0, false, 0, "a\xBBz", "a\xBBz"},
        {1, 1, false, 0, "a\xA3z", "a\xA3z"},
        {1, 0, false, 0, "\xA3\xD7\xE9", "\xBB \xC5"},
        {0, 1, false, 0, "\xBB\xAF\xF6", "\xA3\xA3-"},
        {-1, 0, false, -1, "x", ""},
        {0, -1, false, -1, "x", ""},
        {1, 2, false, -1, "x", ""},
        {2, 2, false, 0, "x", "x"},
        {-1, -1, true, -1, "x", ""},
        {2, 2, true, -1, "x", ""},
        {1, 1, true, 0, "ab\xE9\xFF\xDF\xF7", "AB\xC9\xFF\xDF\xF7"},
        {0, 0, true, 0, "ab\xC5\xEF\xDE", "AB\xDC\xEE\xDE"},
        {1, 0, true, 0, "\xE9x", "\xDCX"},
        {0, 1, true, 0, "\xEC\xEF", "\x8A\x9F"},
        {1, -1, true, -1, "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << (c.upper ? " upc" : ""));
        // copy starts with filler of the right length, so bytes the call fails to write show up in
        // the comparison. mapped starts as the input because the map calls work in place.
        std::string copy(c.in.size(), '\x01'), mapped = c.in;
        // Cleared for each row, so an EINVAL left by an earlier row cannot satisfy the check
        // below.
        errno = 0;
        int rc = c.upper ? zv__charset_copy_upc(c.from, c.to, c.in.data(), copy.data(), c.in.size())
                         : zv__charset_copy(c.from, c.to, c.in.data(), copy.data(), c.in.size());
        EXPECT_EQ(rc, c.rc);
        int rc_map = c.upper ? zv__charset_map_upc(c.from, c.to, mapped.data(), mapped.size())
                             : zv__charset_map(c.from, c.to, mapped.data(), mapped.size());
        EXPECT_EQ(rc_map, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(copy, c.out);
            EXPECT_EQ(mapped, c.out);
        } else {
            EXPECT_EQ(errno, EINVAL);
            EXPECT_EQ(mapped, c.in) << "a failed map leaves the area alone";
        }
    }
}

TEST(CharsetCopy, ZeroLengthAndInit) {
    // Called twice to show that repeating it does no harm. The other tests here use the tables
    // without calling it at all.
    zv__charset_init();
    zv__charset_init();
    // With length 0 the calls succeed even with null areas, so callers need no special case for
    // empty data.
    EXPECT_EQ(zv__charset_copy(0, 1, "", nullptr, 0), 0);
    EXPECT_EQ(zv__charset_map(1, 1, nullptr, 0), 0);
}

} // namespace
