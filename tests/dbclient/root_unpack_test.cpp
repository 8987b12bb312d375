// Root unpacking: the layouts of majors 6, 7 and 12 in both byte orders, the old item-type table,
// and refusal (-7) of unknown majors, truncated roots and positions outside their tables, with a
// bounded fuzz loop over mutated roots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "dbclient/root_test_util.h"
#include "dbclient/schema/global_lookup.h"
#include "dbclient/schema/root_global.h"
#include "dbclient/schema/root_table.h"
#include "dbclient/schema/root_unpack.h"

namespace {

using root_test::RootBytes;

// The flag must match the one the bytes were built with: 4321 for big-endian, 1234 for
// little-endian. Without a table, full roots still unpack, but references cannot be resolved.
int unpack(const std::vector<uint8_t>& b, bool big, idb_global** g, idb_root_table* table = nullptr) {
    idb_root_format fmt;
    fmt.byte_order = big ? 4321 : 1234;
    return idb__unpack_root_object(b.data(), static_cast<uint32_t>(b.size()), fmt, table, g);
}

// Names are fixed-width and blank-padded, so the length is given explicitly and the padding takes
// part in the comparison.
std::string name16(const char* n) {
    return std::string(n, IDB_NAME_LEN);
}

TEST(RootUnpack, Major12LayoutInBothByteOrders) {
    // The expected values are the same in both passes; only the bytes differ. A word read without
    // conversion would therefore fail in one of them.
    for (bool big : {false, true}) {
        idb_global* g = nullptr;
        ASSERT_EQ(unpack(root_test::order_root(big).bytes(), big, &g), 0);
        EXPECT_EQ(g->major(), 12);
        EXPECT_EQ(g->header_value, 99u);
        EXPECT_EQ(g->root_id, 5u);
        EXPECT_EQ(g->g_ref_cnt, 1);
        EXPECT_EQ(name16(g->items[1].name), "NAME            ");
        EXPECT_EQ(g->items[2].type, 'I');
        EXPECT_EQ(g->items[1].value, 2u);
        EXPECT_EQ(g->indexes[0].attr, 0x10u);
        EXPECT_EQ(g->indexes[0].seg[1].item, 0);
        EXPECT_EQ(g->indexes[0].seg[1].value, 2);
        // Offset 2 plus length 6 ends exactly at the 8 bytes of CUST-NO, the furthest a segment
        // there may reach.
        EXPECT_EQ(g->indexes[0].seg[1].length, 6);
        const idb_set& orders = g->sets[1];
        EXPECT_EQ(orders.type, 'D');
        EXPECT_EQ(orders.items, (std::vector<int32_t>{2, 0, 3}));
        // Offsets are running sums of the item sizes in set order, not item table order: QTY takes
        // 4 bytes, CUST-NO 8 and NOTE 10. That gives 0, 4 and 12, and a record of 22 bytes.
        EXPECT_EQ(orders.offsets, (std::vector<int32_t>{0, 4, 12}));
        EXPECT_EQ(orders.rec_len, 22);
        EXPECT_EQ(orders.path[0].sort, 0);
        // The word 0xFFFFFFFF becomes -1, which means that the path has no sort item.
        EXPECT_EQ(g->sets[0].path[0].sort, -1);
        EXPECT_EQ(g->sets[0].value, 8u);
        // Set indexes keep the combined position, where indexes follow the items: with 4 items,
        // position 4 is indexes[0].
        EXPECT_EQ(g->sets[0].index[0].index, 4);
        // The item list is sent as pairs of position and value, (0, 11) and (1, 12). The values
        // are kept in a list of their own, apart from the set's items.
        EXPECT_EQ(g->item_values[0], (std::vector<uint32_t>{11, 12}));
        ASSERT_EQ(g->attributes.size(), 1u);
        // Name and text are sent as one run, "OWNEROps", and are split by the two lengths 5 and 3
        // that precede it.
        EXPECT_EQ(g->attributes[0].name, "OWNER");
        EXPECT_EQ(g->attributes[0].text, "Ops");
        EXPECT_EQ(g->attributes[0].value, 7u);
        ASSERT_EQ(g->fts_fld_cnt, 3);
        EXPECT_EQ(g->fts[0].values[7], 8u);
        EXPECT_EQ(g->fts[1].mset, 0);
        EXPECT_EQ(g->fts[1].extra, 66u);
        EXPECT_EQ(g->fts[1].seg[0].value2, 10);
        EXPECT_EQ(g->fts_list[0].count, 1);
        // Each set's full-text fields form one run in the field table, described by a first
        // position and a count: field 0 for CUSTOMERS, fields 1 and 2 for ORDERS.
        EXPECT_EQ(g->fts_list[1].first, 1);
        EXPECT_EQ(g->fts_list[1].count, 2);
        idb__release_root(&g);
        EXPECT_EQ(g, nullptr);
    }
}

// One row of the conversion: the storage class and letter that are sent, and the single type
// expected from them. Letter 0 means that no letter is given, so the storage class alone decides.
struct OldType {
    char storage, letter, type;
};

// Majors 5 and 6: storage class in the type word, letter in the top byte of the fourth value.
TEST(RootUnpack, OldItemTypesFollowTheConversionTable) {
    const OldType cases[] = {
        {'B', 'R', 'E'}, {'B', 'J', 'I'}, {'B', 'P', 'P'}, {'B', 'Z', 'Z'}, {'B', 'I', 'I'}, {'B', 'K', 'K'},
        {'B', 'E', 'E'}, {'B', 'Q', 'B'}, {'B', 0, 'B'},   {'D', 'K', 'K'}, {'D', 'X', 'I'}, {'I', 'K', 'K'},
        {'I', 0, 'I'},   {'L', 'Q', 'E'}, {'S', 0, 'E'},   {'X', 'U', 'U'}, {'X', 'Z', 'X'},
    };
    const uint32_t n = sizeof cases / sizeof cases[0];
    RootBytes w(true);
    // The header of this major is only four words: version, item count, index count and set count.
    w.u32(0x0600).u32(n).u32(0).u32(1);
    for (const OldType& c : cases)
        w.name("IT")
            .u32(static_cast<uint8_t>(c.storage))
            .u32(1)
            .u32(4)
            .u32(uint32_t{static_cast<uint8_t>(c.letter)} << 24 | 6);
    w.name("S").u32('M').u32(1).u32(1).u32(0).u32(3); // 36-byte set record
    w.u32(0);                                         // item list without values
    w.u32(0).u32(0).u32(0);                           // 12-byte path: no sort item
    idb_global* g = nullptr;
    // For the first row the type word is 'B' and the fourth value is 0x52000006, 'R' in the top
    // byte. It must come out as type 'E' with value 6.
    ASSERT_EQ(unpack(w.bytes(), true, &g), 0);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(g->items[i].type, cases[i].type) << cases[i].storage << "+" << int(cases[i].letter);
        EXPECT_EQ(g->items[i].value, 6u); // the letter is type information, the flags stay
    }
    // The 36-byte set record has no key word, so the key item falls back to position 0.
    EXPECT_EQ(g->sets[0].key_item, 0);
    EXPECT_EQ(g->sets[0].path[0].sort, -1);
    idb__release_root(&g);

    // Apart from the storage class 'Q' this root is complete, with one item and one set without
    // paths, so the refusal can only come from the type.
    RootBytes bad(false);
    bad.u32(0x0500)
        .u32(1)
        .u32(0)
        .u32(1)
        .name("IT")
        .u32('Q')
        .u32(1)
        .u32(4)
        .u32(0)
        .name("S")
        .u32('D')
        .u32(1)
        .u32(0)
        .u32(0)
        .u32(3)
        .u32(0);
    EXPECT_EQ(unpack(bad.bytes(), false, &g), -7);
}

TEST(RootUnpack, Major7TakesSortItemsFromSixteenBytePaths) {
    RootBytes w(false);
    // The low byte of the version word is set here, and the major is still 7.
    w.u32(0x0701).u32(2).u32(0).u32(2);
    w.name("K").u32('X').u32(1).u32(4).u32(0).name("D").u32('I').u32(1).u32(4).u32(0);
    w.name("M").u32('M').u32(1).u32(1).u32(0).u32(3).u32(0);
    w.u32(1).u32(0).u32(1).u32(0xFFFFFFFF);
    w.name("DET").u32('D').u32(2).u32(1).u32(0).u32(3).u32(1).u32(0);
    // The detail's items are D and K, in that order. In its path, search 0 and sort 1 are
    // positions in that list, not in the item table, so they mean D and K.
    w.u32(0).u32(0).u32(0).u32(1);
    idb_global* g = nullptr;
    ASSERT_EQ(unpack(w.bytes(), false, &g), 0);
    EXPECT_EQ(g->sets[1].path[0].sort, 1);
    EXPECT_EQ(g->sets[1].path[0].search, 0);
    EXPECT_EQ(g->sets[1].rec_len, 8);
    idb__release_root(&g);
}

// One word to overwrite in a valid root: mark names its place, and an empty mark means the version
// word at offset 0. The text in what identifies the case when it fails.
struct Corruption {
    const char* what;
    const char* mark;
    uint32_t value;
};

// Each corruption of a valid root is refused with -7 and leaves nothing behind.
TEST(RootUnpack, RefusesPositionsAndCountsOutsideTheirTables) {
    // Several values sit just past a limit. Segment offset 3 plus length 6 is 9, beyond the 8
    // bytes of CUST-NO. 16380 elements of QTY make a record of 65520 + 18 = 65538 bytes. Set index
    // 3 is still an item, as indexes start at 4. Type 0x158 has 'X' in its low byte, so cutting it
    // to a char would let it pass. Moving the last full-text field to set 0 gives the order 0, 1,
    // 0, which no first and count can describe.
    const Corruption cases[] = {
        {"major 4", "", 0x0400},
        {"major 13", "", 0x0D00},
        {"item count beyond the object", "item_cnt", 0x10000000},
        {"set count negative", "set_cnt", 0xFFFFFFFF},
        {"item type unknown", "item2.type", 'Q'},
        {"item type with high bits", "item2.type", 0x158},
        {"item size 0", "item2.size", 0},
        {"record of ORDERS longer than 65535 bytes", "item2.count", 16380},
        {"item of 2^31 - 1 elements", "item2.count", 0x7FFFFFFF},
        {"index segment count 9", "index0.seg_cnt", 9},
        {"index segment count 0", "index0.seg_cnt", 0},
        {"index segment outside its item", "index0.seg1.offset", 3},
        {"set type unknown", "set0.type", 'Q'},
        {"set without items", "set0.item_cnt", 0},
        {"key item outside the set", "set0.key", 2},
        {"set item outside the item table", "set1.item1", 4},
        {"path set outside the set table", "set0.path", 2},
        {"path search item outside the detail list", "set0.path.search", 3},
        {"path sort item outside the list", "set1.path.sort", 3},
        {"set index outside the index table", "set0.index", 3},
        {"attribute name longer than the object", "attr0.name_len", 0x7FFFFFFF},
        {"full-text set outside the set table", "fts1.set", 2},
        {"full-text master outside the set table", "fts1.mset", 7},
        {"full-text path outside the set's paths", "fts1.path", 1},
        {"full-text segment count 9", "fts1.seg_cnt", 9},
        {"unnamed full-text field with two segments", "fts2.seg_cnt", 2},
        {"full-text segment item outside the table", "fts1.seg", 4},
        {"full-text fields of a set apart", "fts2", 0},
    };
    for (bool big : {false, true}) {
        RootBytes base = root_test::order_root(big);
        idb_global* g = nullptr;
        for (const Corruption& c : cases) {
            // Every case starts from a fresh copy, so corruptions do not add up. The replacement
            // word is written in the root's own byte order, or the unpacker would see another
            // value than the one listed.
            std::vector<uint8_t> b = base.bytes();
            size_t at = c.mark[0] ? base.marks.at(c.mark) : 0;
            RootBytes word(big);
            word.u32(c.value);
            std::memcpy(&b[at], word.bytes().data(), 4);
            EXPECT_EQ(unpack(b, big, &g), -7) << c.what;
            EXPECT_EQ(g, nullptr) << c.what;
        }
        std::vector<uint8_t> longer = base.bytes();
        longer.push_back(0);
        // The root has to end exactly where its last table ends, so surplus bytes are refused just
        // as missing ones are.
        EXPECT_EQ(unpack(longer, big, &g), -7) << "byte after the last table";
        // The longest record allowed: ORDERS of 4 x 16379 + 8 + 10 = 65534 bytes.
        std::vector<uint8_t> longest = base.bytes();
        RootBytes count(big);
        count.u32(16379);
        std::memcpy(&longest[base.marks.at("item2.count")], count.bytes().data(), 4);
        ASSERT_EQ(unpack(longest, big, &g), 0);
        EXPECT_EQ(g->sets[1].rec_len, 65534);
        idb__release_root(&g);
    }
}

TEST(RootUnpack, EveryTruncationIsRefused) {
    const std::vector<uint8_t> full = root_test::order_root(false).bytes();
    for (size_t n = 0; n < full.size(); ++n) {
        // The cut is copied into its own vector, so reading past it leaves the vector's data. At
        // 12 bytes it has the length of a reference, which is refused because no table is given.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
        idb_global* g = nullptr;
        EXPECT_EQ(unpack(cut, false, &g), -7) << n;
        EXPECT_EQ(g, nullptr);
    }
}

// Uses every table of an accepted description the way the lookups and information modes do.
uint64_t walk(const idb_global& g, std::mt19937& rng) {
    uint64_t sum = 0;
    // Summing as unsigned lets negative results wrap without undefined behaviour.
    auto add = [&sum](int64_t v) { sum += static_cast<uint64_t>(v); };
    char arg[20];
    for (int k = 0; k < 8; ++k) {
        // Gives -2 to 9, so the lookups see numbers below the first entry and past the last one as
        // well as valid ones. The number is passed as four raw bytes, not as text.
        int32_t n = static_cast<int32_t>(rng() % 12) - 2;
        std::memcpy(arg, &n, 4);
        add(idb__lookup_set(&g, arg) + idb__lookup_item(&g, arg) + idb__lookup_index(&g, arg));
        add(idb__lookup_fts_field(&g, static_cast<int>(rng() % 4) - 1, arg));
    }
    for (const char* name : {"WORDS", "NOTE", "CUSTOMERS", "NAME-IX", "QTY"}) {
        std::snprintf(arg, sizeof arg, "%s", name);
        add(idb__lookup_set(&g, arg) + idb__lookup_item(&g, arg) + idb__lookup_index(&g, arg));
        // Starts at -1 so that the name lookup also meets a set number outside the table.
        for (int s = -1; s < g.set_cnt; ++s)
            add(idb__lookup_fts_name(&g, s, arg));
    }
    for (int s = 0; s < g.set_cnt; ++s) {
        const idb_set& set = g.sets[s];
        add(idb__set_access(&g, s));
        for (int i = 0; i < set.item_cnt; ++i)
            add(int64_t{g.items[set.items[i]].size} + set.offsets[i]);
        for (const idb_path& p : set.path) {
            // Search and sort are positions in the detail's item list. A detail set uses its own
            // list, while a master has to go to the set its path names.
            const idb_set& d = set.type == 'D' ? set : g.sets[p.set];
            add(d.items[p.search] + (p.sort >= 0 ? d.items[p.sort] : 0));
        }
        for (const idb_set_index& x : set.index)
            add(g.indexes[x.index - g.item_cnt].seg[0].item);
    }
    // Segment 0 is read without looking at the count, so an accepted field must have a valid first
    // segment.
    for (const idb_fts_field& f : g.fts)
        add(int64_t{g.items[f.seg[0].item].size} + static_cast<int64_t>(g.sets[f.set].path.size()));
    return sum;
}

// Mutated roots are accepted or refused with -7; an accepted one is safe to use throughout.
TEST(RootUnpack, FuzzedRootsNeverBreakTheTables) {
    // The fixed seed makes a failing round repeatable. The generator is also used by walk, so
    // changing how much walk draws changes the mutations in later rounds.
    std::mt19937 rng(114);
    for (bool big : {false, true}) {
        const std::vector<uint8_t> base = root_test::order_root(big).bytes();
        int accepted = 0;
        for (int round = 0; round < 4000; ++round) {
            std::vector<uint8_t> b = base;
            int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                size_t at = rng() % b.size();
                switch (rng() % 4) {
                case 0:
                    b[at] = static_cast<uint8_t>(rng());
                    break;
                case 1:
                    b[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
                    break;
                case 2:
                    // Clearing the two low bits moves the edit to the start of a word: offset 7
                    // becomes 4, where the item count begins.
                    b[at & ~size_t{3}] = static_cast<uint8_t>(rng() % 12);
                    break; // small counts and positions
                default:
                    b.resize(at);
                    break;
                }
                // A resize to 0 leaves nothing to edit, and the next offset would be taken modulo
                // zero. The empty root is still unpacked below.
                if (b.empty())
                    break;
            }
            idb_global* g = nullptr;
            int rc = unpack(b, big, &g);
            ASSERT_TRUE(rc == 0 || rc == -7) << rc;
            if (rc == 0) {
                ++accepted;
                walk(*g, rng);
                idb__release_root(&g);
            }
        }
        EXPECT_GT(accepted, 0); // the loop reaches the accepting paths, not only the first check
    }
}

} // namespace
