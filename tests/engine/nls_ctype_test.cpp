// Character-set selection, the ISO 8859-1 and HP Roman-8 case and class tables, the shifts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/util/nls_ctype.h"

namespace {

// One expected row of the tables: with charset selected, byte must shift to up and down, carry
// class cls, and give alpha from nls_isalpha. A byte with no partner in the other case has up and
// down equal to itself.
struct ByteCase {
    const char* charset;
    unsigned char byte;
    unsigned char up;
    unsigned char down;
    // The values in kBytes are sums: 8 for a printing character, plus 1 for a letter, 2 for a
    // digit or 4 for white space. So 'a' is 8 + 1 = 9, '7' is 8 + 2 = 10 and the blank is 8 + 4 =
    // 12, while the tab is 4 alone and an unclassed byte is 0.
    unsigned char cls; // ctype_is
    // Digits count as well: '7' has class 10 and still expects 1, whereas '_' with class 8 expects
    // 0.
    int alpha;         // nls_isalpha
};

// The rows sit on the edges of the ranges. 0x0D is still white space and 0x0E has no class; 0xD7
// and 0xF7 lie among the ISO letters but are plain printing characters; 0xDF and 0xFF are ISO
// letters that neither table shifts.
const ByteCase kBytes[] = {
    {"ISO8859-1", 'a', 'A', 'a', 9, 1},    {"ISO8859-1", 'Z', 'Z', 'z', 9, 1},
    {"ISO8859-1", '7', '7', '7', 10, 1},   {"ISO8859-1", '_', '_', '_', 8, 0},
    {"ISO8859-1", ' ', ' ', ' ', 12, 0},   {"ISO8859-1", '\t', '\t', '\t', 4, 0},
    {"ISO8859-1", 0x0D, 0x0D, 0x0D, 4, 0}, {"ISO8859-1", 0x0E, 0x0E, 0x0E, 0, 0},
    {"ISO8859-1", 0x7F, 0x7F, 0x7F, 0, 0}, {"ISO8859-1", 0x9F, 0x9F, 0x9F, 0, 0},
    {"ISO8859-1", 0xA0, 0xA0, 0xA0, 8, 0}, {"ISO8859-1", 0xAA, 0xAA, 0xAA, 9, 1},
    {"ISO8859-1", 0xB5, 0xB5, 0xB5, 9, 1}, {"ISO8859-1", 0xC4, 0xC4, 0xE4, 9, 1},
    {"ISO8859-1", 0xD7, 0xD7, 0xD7, 8, 0}, {"ISO8859-1", 0xDE, 0xDE, 0xFE, 9, 1},
    {"ISO8859-1", 0xDF, 0xDF, 0xDF, 9, 1}, {"ISO8859-1", 0xE4, 0xC4, 0xE4, 9, 1},
    {"ISO8859-1", 0xF7, 0xF7, 0xF7, 8, 0}, {"ISO8859-1", 0xF8, 0xD8, 0xF8, 9, 1},
    {"ISO8859-1", 0xFF, 0xFF, 0xFF, 9, 1}, {"HPROMAN8", 'q', 'Q', 'q', 9, 1},
    {"HPROMAN8", '0', '0', '0', 10, 1},    {"HPROMAN8", 0xA0, 0xA0, 0xA0, 0, 0},
    {"HPROMAN8", 0xA1, 0xA1, 0xC8, 9, 1},  {"HPROMAN8", 0xA8, 0xA8, 0xA8, 8, 0},
    {"HPROMAN8", 0xAD, 0xAD, 0xCB, 9, 1},  {"HPROMAN8", 0xB2, 0xB1, 0xB2, 9, 1},
    {"HPROMAN8", 0xB3, 0xB3, 0xB3, 8, 0},  {"HPROMAN8", 0xC2, 0xDF, 0xC2, 9, 1},
    {"HPROMAN8", 0xC4, 0xE0, 0xC4, 9, 1},  {"HPROMAN8", 0xD0, 0xD0, 0xD4, 9, 1},
    {"HPROMAN8", 0xDF, 0xDF, 0xC2, 9, 1},  {"HPROMAN8", 0xE0, 0xE0, 0xC4, 9, 1},
    {"HPROMAN8", 0xF1, 0xF0, 0xF1, 9, 1},  {"HPROMAN8", 0xF2, 0xF2, 0xF2, 8, 0},
    {"HPROMAN8", 0xFE, 0xFE, 0xFE, 8, 0},  {"HPROMAN8", 0xFF, 0xFF, 0xFF, 0, 0},
};

TEST(NlsCtype, TablesPerCharacterSet) {
    for (const ByteCase& c : kBytes) {
        SCOPED_TRACE(std::string(c.charset) + " byte " + std::to_string(c.byte));
        // The selected set is global state, so each row selects its own before reading the tables.
        nls_set_charset(c.charset);
        EXPECT_EQ(ctype_upshift[c.byte], c.up);
        EXPECT_EQ(ctype_downshift[c.byte], c.down);
        EXPECT_EQ(ctype_is[c.byte], c.cls);
        EXPECT_EQ(nls_isalpha(c.byte), c.alpha);
        // For 'a' the argument becomes 0x161, which must give the same answer as 0x61.
        EXPECT_EQ(nls_isalpha(c.byte | 0x100), c.alpha); // only the low 8 bits count
    }
}

// Counts of each class over the whole table, from the documented ranges.
TEST(NlsCtype, ClassCounts) {
    // The six counts of a row add up to 256, for example 117 + 10 + 5 + 1 + 63 + 60, so when all
    // of them match, no byte is left with a class code outside these six.
    struct Counts {
        const char* charset;
        int letters, digits, spaces, blank, printable, none;
    };
    const Counts kCounts[] = {{"ISO8859-1", 117, 10, 5, 1, 63, 60}, {"HPROMAN8", 117, 10, 5, 1, 61, 62}};
    for (const Counts& c : kCounts) {
        SCOPED_TRACE(c.charset);
        nls_set_charset(c.charset);
        // Indexed directly by class code, which therefore has to stay below 16.
        int n[16] = {};
        for (int b = 0; b < 256; ++b)
            ++n[ctype_is[b]];
        EXPECT_EQ(n[9], c.letters);
        EXPECT_EQ(n[10], c.digits);
        EXPECT_EQ(n[4], c.spaces);
        EXPECT_EQ(n[12], c.blank);
        EXPECT_EQ(n[8], c.printable);
        EXPECT_EQ(n[0], c.none);
    }
}

// Every case pair joins two letters, and the two tables undo each other.
TEST(NlsCtype, CasePairsAreLettersAndInverse) {
    for (const char* charset : {"ISO8859-1", "HPROMAN8"}) {
        SCOPED_TRACE(charset);
        nls_set_charset(charset);
        int pairs = 0;
        for (int b = 0; b < 256; ++b) {
            unsigned char up = ctype_upshift[b];
            // Pairs are counted from the lowercase side, so each is counted once; bytes that are
            // their own uppercase are passed over.
            if (up == b)
                continue;
            ++pairs;
            // In the ISO set 0xE4 goes up to 0xC4, and 0xC4 must come back down to 0xE4.
            EXPECT_EQ(ctype_downshift[up], b) << b;
            EXPECT_EQ(ctype_is[b], 9) << b;
            EXPECT_EQ(ctype_is[up], 9) << b;
        }
        // The loop above can't see a downshift entry whose uppercase partner has no way back, so
        // the second pass starts from the uppercase side.
        for (int b = 0; b < 256; ++b) {
            if (ctype_downshift[b] != b) {
                EXPECT_EQ(ctype_upshift[ctype_downshift[b]], b) << b;
            }
        }
        // Both sums have the 26 ASCII letters. ISO adds 23 pairs for 0xE0 to 0xF6 and 7 for 0xF8
        // to 0xFE, 56 in all; Roman-8 adds 32 for 58.
        EXPECT_EQ(pairs, std::strcmp(charset, "HPROMAN8") == 0 ? 26 + 32 : 26 + 23 + 7);
    }
}

TEST(NlsCtype, SetSelectionByName) {
    EXPECT_STREQ(nls_set_charset("hproman8"), "roman8");
    EXPECT_STREQ(nls_charset_name(), "roman8");
    // 0xF2 tells the class tables apart: it is a letter in ISO 8859-1 and not in Roman-8.
    EXPECT_EQ(nls_isalpha(0xF2), 0); // Roman-8 class table

    // An unknown name takes the ISO shift tables but keeps the class table.
    EXPECT_STREQ(nls_set_charset("UTF8"), "iso88591");
    EXPECT_EQ(ctype_upshift[0xE4], 0xC4);
    EXPECT_EQ(nls_isalpha(0xF2), 0);

    EXPECT_STREQ(nls_set_charset("iso8859-1"), "iso88591");
    EXPECT_EQ(nls_isalpha(0xF2), 1);

    // Selecting Roman-8 again gives the null name a class table to leave in place; after the ISO
    // selection above, the last check would see ISO classes instead.
    nls_set_charset("HPROMAN8");
    EXPECT_STREQ(nls_set_charset(nullptr), "iso88591");
    EXPECT_EQ(ctype_upshift[0xE4], 0xC4);
    EXPECT_EQ(nls_isalpha(0xFF), 0); // still Roman-8 classes
}

TEST(NlsCtype, ShiftsInPlaceAndCounted) {
    nls_set_charset("ISO8859-1");
    char text[] = "abc\xE4\xF7\xFFz";
    // Source and destination may be the same buffer. The result points at the terminating NUL, so
    // a caller can append there.
    char* end = nls_upshift(text, text);
    EXPECT_STREQ(text, "ABC\xC4\xF7\xFFZ");
    EXPECT_EQ(end, text + std::strlen(text));

    char lower[sizeof text];
    EXPECT_EQ(nls_downshift(lower, text), lower + 7);
    EXPECT_STREQ(lower, "abc\xE4\xF7\xFFz");

    // Of the source, 4 bytes are shifted: 'a', 'b', the NUL and 'c'. The dash at out[4] must
    // survive, which is why the comparison takes 5 bytes by length instead of stopping at the NUL.
    char out[6] = "-----";
    EXPECT_EQ(nls_upshift_n(out, "ab\0cd", 4), out + 4);
    EXPECT_EQ(std::string(out, 5), std::string("AB\0C-", 5)); // NUL mapped, no terminator
}

// The threadsafe style runs the test binary again for the child, so the table pointers start unset
// there even if other tests have already selected a set in this process.
TEST(NlsCtypeDeathTest, TablesRequireASelectedSet) {
    // A fresh process: no set selected yet.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    char buf[4];
    // The pattern is searched in the child's stderr, so the failure message has to name the table
    // that was missing.
    EXPECT_DEATH(nls_upshift(buf, "a"), "ctype_upshift");
    EXPECT_DEATH(nls_downshift(buf, "a"), "ctype_downshift");
    EXPECT_DEATH(nls_isalpha('a'), "ctype_is");
}

} // namespace
