// Root references: later opens of a root on the same connection share one description, which
// lives until the last context releases it; unknown ids and wrong open counts are refused.
#include <gtest/gtest.h>

#include "dbclient/root_test_util.h"
#include "dbclient/schema/root_global.h"
#include "dbclient/schema/root_table.h"
#include "dbclient/schema/root_unpack.h"
#include "dbproto/buffer.h"

namespace {

// Reads with byte order 4321, big-endian, to match the roots and references built here with
// RootBytes(true). The table may be null, and the unpacker's status is returned unchanged.
int unpack(const std::vector<uint8_t>& b, idb_root_table* table, idb_global** g) {
    idb_root_format fmt;
    fmt.byte_order = 4321;
    return idb__unpack_root_object(b.data(), static_cast<uint32_t>(b.size()), fmt, table, g);
}

// A reference is three words, 12 bytes: the major in bits 8 to 15, the root id, and the open count
// with this open already included. The second open of root 5 is therefore reference(11, 5, 2).
std::vector<uint8_t> reference(int major, uint32_t id, uint32_t count) {
    root_test::RootBytes w(true);
    w.u32(static_cast<uint32_t>(major) << 8).u32(id).u32(count);
    return w.bytes();
}

TEST(RootShare, ReferencesShareOneDescriptionUntilTheLastRelease) {
    idb_root_table conn;
    idb_global* first = nullptr;
    ASSERT_EQ(unpack(root_test::order_root(true, 11, 5).bytes(), &conn, &first), 0);
    ASSERT_EQ(conn.roots.size(), 1u);

    idb_global* second = nullptr;
    ASSERT_EQ(unpack(reference(11, 5, 2), &conn, &second), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->g_ref_cnt, 2);
    idb_global* third = nullptr;
    // The reference carries major 12 although the root came as major 11, so the two majors need
    // not match.
    ASSERT_EQ(unpack(reference(12, 5, 3), &conn, &third), 0);
    EXPECT_EQ(third, first);

    // The count falls from 3 to 1 here. A release nulls the pointer it is given, so first stays
    // usable until its own release.
    idb__release_root(&third);
    idb__release_root(&second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(first->g_ref_cnt, 1);
    EXPECT_EQ(conn.roots.size(), 1u); // still held by the first context
    idb__release_root(&first);
    EXPECT_TRUE(conn.roots.empty()); // freed with the last one: no longer referable
    idb_global* late = nullptr;
    EXPECT_EQ(unpack(reference(11, 5, 1), &conn, &late), -7);
    EXPECT_EQ(late, nullptr);
}

struct BadReference {
    const char* what;
    int major;
    uint32_t id, count;
};

TEST(RootShare, RefusesReferencesTheConnectionCannotResolve) {
    idb_root_table conn, other;
    idb_global* held = nullptr;
    ASSERT_EQ(unpack(root_test::order_root(true, 12, 9).bytes(), &conn, &held), 0);
    // The held root has count 1, so a good reference would be major 12, id 9, count 2. Each case
    // changes just one of these, which leaves a single cause for its refusal.
    const BadReference cases[] = {
        {"unknown root id", 12, 8, 2},
        {"open count differs from the shared count", 12, 9, 5},
        {"major 10 has no references (12 bytes is a short full root)", 10, 9, 2},
    };
    for (const BadReference& c : cases) {
        idb_global* g = nullptr;
        EXPECT_EQ(unpack(reference(c.major, c.id, c.count), &conn, &g), -7) << c.what;
        EXPECT_EQ(g, nullptr) << c.what;
    }
    idb_global* g = nullptr;
    EXPECT_EQ(unpack(reference(12, 9, 2), &other, &g), -7) << "root sent on another connection";
    EXPECT_EQ(unpack(reference(12, 9, 2), nullptr, &g), -7) << "no table";
    // A refused reference must not count as an open, or the release below would not be the last
    // one.
    EXPECT_EQ(held->g_ref_cnt, 1);
    idb__release_root(&held);
}

TEST(RootShare, FullRootsAlwaysMakeANewDescription) {
    idb_root_table conn;
    idb_global* a = nullptr;
    idb_global* b = nullptr;
    ASSERT_EQ(unpack(root_test::order_root(true, 12, 3).bytes(), &conn, &a), 0);
    ASSERT_EQ(unpack(root_test::order_root(true, 12, 3).bytes(), &conn, &b), 0);
    EXPECT_NE(a, b);
    idb_global* r = nullptr;
    // Count 2 is b plus this reference; a has the same id but is a separate description with its
    // own count.
    ASSERT_EQ(unpack(reference(12, 3, 2), &conn, &r), 0);
    EXPECT_EQ(r, b); // the newest root with that id
    idb__release_root(&r);
    idb__release_root(&a);
    idb__release_root(&b);
    EXPECT_TRUE(conn.roots.empty());
}

TEST(RootShare, DescriptionOutlivesItsConnectionsTable) {
    idb_global* g = nullptr;
    {
        idb_root_table conn;
        ASSERT_EQ(unpack(root_test::order_root(true, 12, 1).bytes(), &conn, &g), 0);
        EXPECT_EQ(g->table, &conn);
    }
    // The table's end clears the back pointer, so the release below has no dead table to reach
    // into.
    EXPECT_EQ(g->table, nullptr);
    idb__release_root(&g);
}

// The open reply: after the status block the reply is aligned to 4, then the object follows.
TEST(RootShare, ReadsTheObjectFromTheOpenReply) {
    const std::vector<uint8_t> root = root_test::order_root(true, 12, 4).bytes();
    std::vector<uint8_t> body = {0, 1, 0, 0, 0xAA, 0xBB}; // 6 bytes before the pad
    body.insert(body.end(), {0, 0});                      // pad to 8
    const uint32_t n = static_cast<uint32_t>(root.size());
    body.insert(body.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    body.insert(body.end(), root.begin(), root.end());
    BufferPtr b(Buffer_New());
    ASSERT_NE(b, nullptr);
    Buffer_SetRemoteByteOrder(b.get(), 4321);
    for (bool truncated : {false, true}) {
        // The truncated pass drops the last byte of the root while the length word still promises
        // n bytes.
        uint32_t len = static_cast<uint32_t>(body.size()) - (truncated ? 1 : 0);
        Buffer_FreeRecv(b.get());
        uint8_t* area = Buffer_AllocRecv(b.get(), len);
        ASSERT_NE(area, nullptr);
        std::copy(body.begin(), body.begin() + len, area);
        uint8_t skip = 0;
        // Leaves the read position at 6, so the unpacker has to skip to 8 by itself. Without that
        // step it would take the two pad bytes as the start of the length word.
        for (int i = 0; i < 6; ++i)
            Buffer_Get_ui8(b.get(), &skip);
        idb_root_table conn;
        idb_global* g = nullptr;
        EXPECT_EQ(idb__unpack_root(b.get(), &conn, &g), truncated ? -7 : 0);
        if (!truncated) {
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->root_id, 4u);
            EXPECT_EQ(g->set_cnt, 2);
        }
        idb__release_root(&g);
    }
}

} // namespace
