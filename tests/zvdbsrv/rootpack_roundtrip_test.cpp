// Roots built by the stand-in server from one schema, in every major and both byte orders, unpack
// in the client library to the same description (up to what the older layouts cannot carry).
#include <gtest/gtest.h>

#include <sstream>

#include "dbclient/schema/root_global.h"
#include "dbclient/schema/root_table.h"
#include "dbclient/schema/root_unpack.h"
#include "zvdbsrv/catalog.h"

namespace {

// The array is fixed-length and need not end in a zero, so the length is given explicitly. Padding
// blanks stay in the text and are compared too.
std::string name16(const char (&n)[IDB_NAME_LEN]) {
    return std::string(n, IDB_NAME_LEN);
}

// Text form of a description as a root of major `as` would carry it: parts the major lacks show
// the values the client gives them.
std::string describe(const idb_global& g, int as) {
    std::ostringstream o;
    // Each threshold is the first major whose layout carries the field: the root id needs 11, so
    // for as = 9 the text says root 0 whatever g holds. With as = 12 nothing is masked.
    o << "items " << g.item_cnt << " indexes " << g.index_cnt << " sets " << g.set_cnt << " header "
      << (as >= 8 ? g.header_value : 0) << " root " << (as >= 11 ? g.root_id : 0) << "\n";
    for (const idb_item& it : g.items)
        o << "item " << name16(it.name) << " " << char(it.type) << " " << it.count << "x" << it.size << " "
          << it.value << "\n";
    for (const idb_index& ix : g.indexes) {
        o << "index " << name16(ix.name) << " " << ix.attr << " " << ix.seg_cnt;
        for (int k = 0; k < ix.seg_cnt; ++k)
            o << " {" << ix.seg[k].item << "," << (as >= 8 ? ix.seg[k].value : 0) << "," << ix.seg[k].length
              << "}";
        o << "\n";
    }
    // Counted by number because the per-item values are kept outside the set, in
    // g.item_values[s][i].
    for (int s = 0; s < g.set_cnt; ++s) {
        const idb_set& set = g.sets[s];
        o << "set " << name16(set.name) << " " << char(set.type) << " key " << (as >= 8 ? set.key_item : 0)
          << " value " << (as >= 8 ? set.value : 0) << " access " << set.access << " len " << set.rec_len
          << "\n ";
        for (int i = 0; i < set.item_cnt; ++i)
            o << " " << set.items[i] << "@" << set.offsets[i] << ":" << (as >= 9 ? g.item_values[s][i] : 0);
        // A path without a sort item from the root shows -1, not 0, below major 7.
        for (const idb_path& p : set.path)
            o << "\n  path " << p.set << " " << p.value << " " << p.search << " " << (as >= 7 ? p.sort : -1);
        for (const idb_set_index& x : set.index)
            o << "\n  index " << x.index << " " << x.value;
        o << "\n";
    }
    if (as >= 8)
        for (const idb_attribute& a : g.attributes)
            o << "attr " << a.name << "=" << a.value << " '" << a.text << "'\n";
    // Below major 10 the whole section is left out rather than printed as zeros, so a client that
    // filled in entries for an older root would fail the comparison.
    if (as >= 10) {
        for (const idb_fts_field& f : g.fts) {
            o << "fts " << f.set << " " << f.mset << " " << f.path_idx << " " << name16(f.name) << " "
              << f.seg_cnt;
            for (uint32_t v : f.values)
                o << " " << v;
            o << " extra " << (as >= 12 ? f.extra : 0);
            for (const idb_fts_seg& sg : f.seg)
                o << " {" << sg.item << "," << sg.value1 << "," << sg.value2 << "}";
            o << "\n";
        }
        for (const idb_fts_list& l : g.fts_list)
            o << "list " << l.count << " " << l.first << "\n";
    }
    return o.str();
}

// Packs s and unpacks the bytes again with the same byte order on both sides. The caller owns the
// result, must check it for null and gives it back with idb__release_root. table may be null.
idb_global* unpack(const ZvSchema& s, int major, int order, idb_root_table* table) {
    ZvRootOptions opt;
    opt.major = major;
    opt.byte_order = order;
    // Not zero, so that a root id lost in majors 11 and 12 shows up in the description.
    opt.root_id = 41;
    // Access rights depend on the user; DescriptionMatchesTheSchema looks them up for the same
    // name.
    opt.user = "GUEST";
    std::vector<uint8_t> root;
    std::string err;
    EXPECT_TRUE(zvdb_pack_root(s, opt, root, err)) << err;
    idb_root_format fmt;
    fmt.byte_order = order;
    idb_global* g = nullptr;
    EXPECT_EQ(idb__unpack_root_object(root.data(), static_cast<uint32_t>(root.size()), fmt, table, &g), 0)
        << "major " << major << " order " << order;
    // The packed bytes are freed on return, so the description must not point into them.
    return g;
}

TEST(RootRoundTrip, EveryMajorUnpacksToTheSameDescription) {
    ZvCatalog cat;
    std::string err;
    ASSERT_TRUE(zvdb_load_catalog(VREX_SOURCE_DIR "/tests/fixtures", cat, err)) << err;
    ZvCatalog demo;
    ASSERT_TRUE(zvdb_load_catalog(VREX_SOURCE_DIR "/demo", demo, err)) << err;
    // The demo database joins the fixtures, so both go through the same loop.
    cat.databases.push_back(demo.databases[0]);
    for (const ZvDatabase& db : cat.databases) {
        idb_root_table table;
        // The major 12 root is the reference for its database and stays held while the others are
        // unpacked into the same table.
        idb_global* newest = unpack(db.schema, 12, 1234, &table);
        ASSERT_NE(newest, nullptr) << db.name;
        for (int major = 5; major <= 12; ++major) {
            for (int order : {1234, 4321}) {
                idb_global* g = unpack(db.schema, major, order, &table);
                ASSERT_NE(g, nullptr) << db.name;
                // All roots here are built with id 41, so this makes sure that g is the root just
                // packed and not the one already held.
                EXPECT_EQ(g->major(), major);
                // The two arguments differ on purpose. g is printed in full, showing what the
                // client really filled in, while newest is cut down to what this major carries.
                // For major 9 that means root 0 on both sides: masked in newest, but truly held in
                // g.
                EXPECT_EQ(describe(*g, 12), describe(*newest, major))
                    << db.name << " major " << major << " order " << order;
                idb__release_root(&g);
            }
        }
        idb__release_root(&newest);
        // Every unpack was matched by a release, so an entry left in the table would be a leaked
        // reference.
        EXPECT_TRUE(table.roots.empty()) << db.name;
    }
}

// The description agrees with the schema it came from, independently of the root layout.
TEST(RootRoundTrip, DescriptionMatchesTheSchema) {
    ZvCatalog cat;
    std::string err;
    ASSERT_TRUE(zvdb_load_catalog(VREX_SOURCE_DIR "/demo", cat, err)) << err;
    const ZvSchema& s = cat.databases[0].schema;
    // Big-endian and without a root table, unlike the reference root of the test above.
    idb_global* g = unpack(s, 12, 4321, nullptr);
    ASSERT_NE(g, nullptr);
    // ASSERT, because the loop uses the client's set count to index the schema's sets.
    ASSERT_EQ(g->set_cnt, static_cast<int>(s.sets.size()));
    size_t fts = 0;
    for (int i = 0; i < g->set_cnt; ++i) {
        const ZvSet& set = s.sets[i];
        // The schema keeps the bare name and the root a blank-padded one, so "K" gets 15 blanks.
        // Names must not exceed 16 characters or the subtraction would wrap.
        EXPECT_EQ(name16(g->sets[i].name), set.name + std::string(16 - set.name.size(), ' '));
        EXPECT_EQ(g->sets[i].rec_len, set.record_length) << set.name;
        EXPECT_EQ(g->sets[i].path_cnt, static_cast<int>(set.paths.size())) << set.name;
        EXPECT_EQ(g->sets[i].access, static_cast<uint32_t>(zvdb_set_access(s, i, "GUEST"))) << set.name;
        fts += set.fts.size();
    }
    // The client keeps one count for the whole database, the schema one list per set, hence the
    // sum.
    EXPECT_EQ(g->fts_fld_cnt, static_cast<int>(fts));
    EXPECT_EQ(g->item_cnt, static_cast<int>(s.items.size()));
    EXPECT_EQ(g->index_cnt, static_cast<int>(s.indexes.size()));
    idb__release_root(&g);
}

} // namespace
