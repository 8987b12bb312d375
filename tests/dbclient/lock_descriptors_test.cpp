// Lock descriptor lists: the checks -122 to -128 in their order, and the bytes sent to a
// big-endian server (lengths and numbers turned around, names replaced by numbers, "@" kept,
// numeric values reversed, U values upper-cased), written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/lock/lock.h"
#include "dbclient/root_test_util.h"
#include "dbclient/schema/root_global.h"
#include "dbclient/schema/root_unpack.h"
#include "dbproto/buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first by shifting, whatever the byte order of the host: 64 becomes 40 00 00
// 00 in hex. The unsigned cast gives negative lengths such as -4 a defined bit pattern.
void set32le(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// The position is noted before resize and the pointer taken after it, since growing the vector may
// move its bytes.
void put32le(Bytes& b, int32_t v) {
    const size_t at = b.size();
    b.resize(at + 4);
    set32le(b.data() + at, v);
}

// Names fill 16 bytes, padded with blanks; anything longer is cut.
Bytes field(const std::string& name) {
    Bytes f(16, ' ');
    for (size_t i = 0; i < name.size() && i < 16; ++i)
        f[i] = static_cast<uint8_t>(name[i]);
    return f;
}

// The other form of a set or item field: a binary number in the first four bytes, then zeros
// instead of blanks.
Bytes number_field(int32_t n) {
    Bytes f(16, 0);
    set32le(f.data(), n);
    return f;
}

// One descriptor: L (given, or the real length when 0), set field, optional item, relop, value.
Bytes desc(const Bytes& set, const Bytes* item = nullptr, const std::string& relop = "",
           const Bytes& value = {}, int32_t len = 0) {
    Bytes body = set;
    if (item)
        body.insert(body.end(), item->begin(), item->end());
    body.insert(body.end(), relop.begin(), relop.end());
    body.insert(body.end(), value.begin(), value.end());
    Bytes d;
    // The length counts its own 4 bytes but not the padding. Set, item, ">=" and a 4-byte value
    // give 4 + 16 + 16 + 2 + 4 = 42, and the loop below then pads the descriptor to 44.
    put32le(d, len ? len : static_cast<int32_t>(body.size() + 4));
    d.insert(d.end(), body.begin(), body.end());
    while (d.size() % 4)
        d.push_back(0);
    return d;
}

// The total leaves out its own 4 bytes. Since -1 asks for the real total, a test for a negative
// total has to pass another value, such as -4.
Bytes list_of(const std::vector<Bytes>& descs, int32_t total = -1) {
    Bytes all;
    for (const Bytes& d : descs)
        all.insert(all.end(), d.begin(), d.end());
    Bytes l;
    put32le(l, total == -1 ? static_cast<int32_t>(all.size()) : total);
    l.insert(l.end(), all.begin(), all.end());
    return l;
}

// Gives each test a freshly unpacked root, so tests may change its items, and a buffer set up for
// a big-endian server. Both charsets are 1.
class LockDescriptors : public ::testing::Test {
  protected:
    void SetUp() override {
        root_test::RootBytes r = root_test::order_root(false);
        ASSERT_EQ(idb__unpack_root_object(r.bytes().data(), static_cast<uint32_t>(r.bytes().size()),
                                          idb_root_format{}, nullptr, &g),
                  0);
        b.reset(Buffer_New());
        Buffer_SetRemoteByteOrder(b.get(), 4321);
        Buffer_SetLocalCharset(b.get(), 1);
        Buffer_SetRemoteCharset(b.get(), 1);
    }
    void TearDown() override { idb__release_root(&g); }

    // The list is converted in place, so a list that went through once no longer has its original
    // bytes.
    int convert(Bytes& list) {
        return idb__convert_lock_descriptors(b.get(), g, list.data(), static_cast<uint32_t>(list.size()));
    }

    idb_global* g = nullptr;
    BufferPtr b;
};

TEST_F(LockDescriptors, Conditions) {
    const Bytes orders = field("ORDERS"), all = field("@"), qty = field("QTY"), name = field("NAME"),
                at = field("@"), nope = field("NOPE"), five = number_field(5), four = {1, 0, 0, 0};
    // The valid lengths explain the length rows. A set alone takes 4 + 16 = 20 bytes and a set
    // with an item 36, so 12 is too short and 24 falls between the two. A real item needs an
    // operator as well, so 36 and 37 give -123, whereas "@" as item allows exactly 36. Three value
    // bytes do not fit QTY and give -128. After a zero length the rest is not looked at, so the
    // unknown set in the last row does no harm.
    struct Case {
        const char* what;
        Bytes list;
        int32_t cond;
    } cases[] = {
        {"all sets", list_of({desc(all)}), 0},
        {"set by number", list_of({desc(number_field(2))}), 0},
        {"set number beyond the count", list_of({desc(number_field(3))}), -125},
        {"unknown set name", list_of({desc(nope)}), -125},
        {"negative total", list_of({desc(all)}, -4), -122},
        {"length beyond the list", list_of({desc(all, nullptr, "", {}, 28)}), -122},
        {"negative length", list_of({desc(all, nullptr, "", {}, -20)}), -122},
        {"too short", list_of({desc(all, nullptr, "", {}, 12)}), -124},
        {"between set and item", list_of({desc(orders, nullptr, "", {1, 2, 3, 4}, 24)}), -122},
        {"any item, 36 bytes", list_of({desc(orders, &at)}), 0},
        {"any item, 40 bytes", list_of({desc(orders, &at, "= ", {0, 0})}), -122},
        {"unknown item", list_of({desc(orders, &nope, "= ", four)}), -126},
        {"item number beyond the count", list_of({desc(orders, &five, "= ", four)}), -126},
        {"item not in the set", list_of({desc(orders, &name, "= ", four)}), -126},
        {"no operator", list_of({desc(orders, &qty)}), -123},
        {"37 bytes", list_of({desc(orders, &qty, "=")}), -123},
        {"greater-than and blank", list_of({desc(orders, &qty, "> ", four)}), -123},
        {"odd numeric length", list_of({desc(orders, &qty, ">=", {1, 2, 3})}), -128},
        {"numeric value", list_of({desc(orders, &qty, "ge", four)}), 0},
        {"item of any set", list_of({desc(all, &name, "EQ", field("X"))}), 0},
        {"empty list", list_of({}), 0},
        {"ended by a zero length", list_of({desc(all), Bytes{0, 0, 0, 0}, desc(nope)}), 0},
    };
    for (Case& c : cases)
        EXPECT_EQ(convert(c.list), c.cond) << c.what;
}

TEST_F(LockDescriptors, CompoundItem) {
    // Item numbers start at 1 and the array at 0, so items[2] is item 3. The descriptor itself is
    // well formed; only the count leads to -127.
    g->items[2].count = 2; // QTY as an array of two
    const Bytes qty = field("QTY");
    Bytes l = list_of({desc(field("ORDERS"), &qty, "= ", {1, 0, 0, 0})});
    EXPECT_EQ(convert(l), -127);
}

TEST_F(LockDescriptors, BytesForTheServer) {
    const Bytes qty = field("QTY");
    // The set name is in lower case on purpose: it must still be found as set 2.
    Bytes l = list_of({desc(field("@")), desc(field("orders"), &qty, ">=", {1, 0, 0, 0})});
    ASSERT_EQ(convert(l), 0);
    // The total is 20 + 44 = 64, while the second length stays 42 because padding is not counted.
    // Numbers that replace names are followed by blanks, not by zeros as in number_field().
    const Bytes want = {
        0,   0,   0,  64, // total, big-endian
        0,   0,   0,  20, '@', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0,
        0,   0,   42, 0,  0,   0,   2,   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', // set 2
        0,   0,   0,  3,  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',                // item 3
        '>', '=', 0,  0,  0,   1,   0,   0, // value reversed, then padding
    };
    EXPECT_EQ(l, want);
}

TEST_F(LockDescriptors, UpperCaseValues) {
    g->items[3].type = 'U'; // NOTE
    const Bytes note = field("NOTE");
    Bytes l = list_of({desc(field("ORDERS"), &note, "= ", {'a', 'b', 'c', 0xe9})});
    ASSERT_EQ(convert(l), 0);
    // The value starts at offset 42: 4 for the total, 4 for the length, 16 each for set and item,
    // and 2 for the operator. The byte 0xe9 becoming 0xc9 shows that letters beyond ASCII are
    // upper-cased too.
    EXPECT_EQ(Bytes(l.begin() + 42, l.begin() + 46), (Bytes{'A', 'B', 'C', 0xc9}));
}

} // namespace
