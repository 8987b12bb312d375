// Root builder: exact bytes of small roots in several majors and both byte orders, and refusals.
#include <gtest/gtest.h>

#include <cctype>

#include "zvdbsrv/rootpack.h"
#include "zvdbsrv/schema.h"

namespace {

// "41 20*15 58" -> bytes; "xx*n" repeats a byte, 'text' is taken as it stands.
std::vector<uint8_t> bytes(const std::string& spec) {
    // Reads spec from left to right, and each pass of the loop takes one blank, one quoted text or
    // one hex byte with an optional repeat count. Malformed specs are not diagnosed, so the table
    // entries must be well formed.
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < spec.size()) {
        if (std::isspace(static_cast<unsigned char>(spec[i]))) {
            ++i;
            continue;
        }
        if (spec[i] == '\'') {
            // The text runs to the next quote and is copied without a terminating zero; the
            // closing quote must be present.
            size_t end = spec.find('\'', i + 1);
            out.insert(out.end(), spec.begin() + static_cast<long>(i) + 1,
                       spec.begin() + static_cast<long>(end));
            i = end + 1;
            continue;
        }
        // A byte is always two hex digits, but the count after the star is decimal: "20*15" gives
        // fifteen bytes of 0x20, which pads a one-letter name to 16.
        uint8_t b = static_cast<uint8_t>(std::stoul(spec.substr(i, 2), nullptr, 16));
        i += 2;
        size_t n = 1;
        if (i < spec.size() && spec[i] == '*') {
            size_t end = i + 1;
            while (end < spec.size() && std::isdigit(static_cast<unsigned char>(spec[end])))
                ++end;
            n = std::stoul(spec.substr(i + 1, end - i - 1));
            i = end;
        }
        out.insert(out.end(), n, b);
    }
    return out;
}

ZvSchema load(const char* fixture) {
    ZvSchema s;
    std::string err;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_TRUE(
        zvdb_read_schema(std::string(VREX_SOURCE_DIR "/tests/fixtures/") + fixture + "/schema", s, err))
        << err;
    return s;
}

// One root to build and its bytes in the notation of bytes(). order is 1234 for little-endian,
// 4321 for big-endian.
struct BytesCase {
    const char* fixture;
    int major, order;
    uint32_t root_id;
    const char* expected;
};

TEST(RootPackBytes, SmallRootsInEachLayout) {
    // The first word is the major shifted left by 8: 12 gives 0x0C00, stored as 00 0c 00 00 in
    // order 1234. The major 5 row passes root id 7 too, but that layout has no place for it. In
    // the major 8 row the names and texts take 5+3+11+17+5 = 41 bytes, so three zeros round them
    // up to 44.
    const BytesCase cases[] = {
        {"minimal", 12, 1234, 7,
         "00 0c 00 00  02 00 00 00  00*4  01 00 00 00  00*4  00*4  00*4  07 00 00 00 "
         "41 20*15  58 00 00 00  01 00 00 00  02 00 00 00  00*4 "
         "4e 20*15  49 00 00 00  01 00 00 00  02 00 00 00  00*4 "
         "53 20*15  44 00 00 00  02 00 00 00  00*4  00*4  03 00 00 00  00*4  00*4 "
         "00*4 00*4  01 00 00 00  05 00 00 00"},
        // major 5: storage class and letter, 36-byte sets, items without values
        {"minimal", 5, 4321, 7,
         "00 00 05 00  00 00 00 02  00*4  00 00 00 01 "
         "41 20*15  00 00 00 58  00 00 00 01  00 00 00 02  00*4 "
         "4e 20*15  00 00 00 42  00 00 00 01  00 00 00 02  49 00 00 00 "
         "53 20*15  00 00 00 44  00 00 00 02  00*4  00*4  00 00 00 03 "
         "00*4  00 00 00 01"},
        // major 8: attribute headers, then names and texts, padded to 4 from the first name
        {"attributes", 8, 1234, 0,
         "00 08 00 00  01 00 00 00  00*4  01 00 00 00  4d 00 00 00  03 00 00 00 "
         "'K' 20*15  58 00 00 00  01 00 00 00  04 00 00 00  00*4 "
         "'ONLY' 20*12  4d 00 00 00  01 00 00 00  00*4  00*4  03 00 00 00  00*4  00*4 "
         "00*4 "
         "07 00 00 00  05 00 00 00  03 00 00 00 "
         "00*4  0b 00 00 00  11 00 00 00 "
         "0c 00 00 00  05 00 00 00  00*4 "
         "'OWNEROps' 'DESCRIPTIONAttribute padding' 'EMPTY' 00*3"},
    };
    for (const BytesCase& c : cases) {
        ZvRootOptions opt;
        opt.major = c.major;
        opt.byte_order = c.order;
        opt.root_id = c.root_id;
        std::vector<uint8_t> out;
        std::string err;
        ASSERT_TRUE(zvdb_pack_root(load(c.fixture), opt, out, err)) << err;
        EXPECT_EQ(out, bytes(c.expected)) << c.fixture << " major " << c.major;
    }
}

TEST(RootPackBytes, ReferenceIsTwelveBytes) {
    std::vector<uint8_t> out;
    std::string err;
    ASSERT_TRUE(zvdb_pack_root_ref(11, 0x01020304, 2, 4321, out, err)) << err;
    // The id 0x01020304 has four different bytes, so a swapped order would show. The last word is
    // the open count.
    EXPECT_EQ(out, bytes("00 00 0b 00  01 02 03 04  00 00 00 02"));
    // Major 10 is one below the first that knows references.
    EXPECT_FALSE(zvdb_pack_root_ref(10, 1, 1, 1234, out, err));
}

TEST(RootPackBytes, RefusesWhatTheLayoutCannotCarry) {
    ZvSchema s = load("item-types"); // RAW-FLAGS has 0x1000 only: fine in every major
    std::vector<uint8_t> out;
    std::string err;
    // The nearest values on either side of the accepted range 5 to 12.
    const int bad_majors[] = {4, 13};
    for (int major : bad_majors) {
        ZvRootOptions opt;
        opt.major = major;
        EXPECT_FALSE(zvdb_pack_root(s, opt, out, err)) << major;
    }
    ZvRootOptions opt;
    // Neither 1234 nor 4321. The major keeps its default, so the byte order is the only thing
    // changed.
    opt.byte_order = 1000;
    EXPECT_FALSE(zvdb_pack_root(s, opt, out, err));
    // A flag that major 6 has no room for and major 7 has; the refusal must name the item in its
    // message.
    s.items[0].flags = 0x01000000;
    opt.byte_order = 1234;
    opt.major = 6;
    EXPECT_FALSE(zvdb_pack_root(s, opt, out, err));
    EXPECT_NE(err.find("CHARS"), std::string::npos) << err;
    opt.major = 7;
    // The same schema packs one major later, which shows that the refusal came from the layout and
    // not from the schema.
    EXPECT_TRUE(zvdb_pack_root(s, opt, out, err)) << err;
}

} // namespace
