// The call block as the host will read it: header and descriptor fields at their byte offsets in
// both layouts, elements where the descriptors point, and read-back that refuses what lies outside
// the block.
#include <unistd.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "zvcall/script.h"
#include "zvcall/zvcall.h"

using namespace zvcall;

namespace {

uint32_t u32_at(const uint8_t* p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

uint64_t u64_at(const uint8_t* p, size_t at) {
    uint64_t v;
    std::memcpy(&v, p + at, 8);
    return v;
}

struct LayoutCase {
    Layout layout;
    const char* name;
    size_t base, result, shmsz, argc, descriptors, descriptor_size;
    size_t ptr, maxlen, elsz, elcnt;
    bool wide; // 8-byte base and element addresses
};

// Written from the layout tables by hand, not from the library's own table.
const LayoutCase kLayouts[] = {
    {Layout::Bits32, "Bits32", 28, 32, 36, 48, 52, 24, 8, 12, 16, 20, false},
    {Layout::Bits64, "Bits64", 32, 40, 44, 60, 64, 32, 8, 16, 20, 24, true},
};

class BlockLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BlockLayout, FieldsLieAtTheirOffsets) {
    const LayoutCase& c = GetParam();
    CallBlock block;
    ASSERT_EQ(block.create(c.layout, 65536), ZV_OK) << block.error();
    ASSERT_EQ(block.begin("Hdrline"), ZV_OK);
    int line = 0, text = 0, status = 0;
    ASSERT_EQ(block.add_int(-7, false, &line), ZV_OK);
    ASSERT_EQ(block.add_string("abc", 10, true, &text), ZV_OK);
    ASSERT_EQ(block.add_reals({1.5, -250}, true, &status), ZV_OK);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(text, 2);
    EXPECT_EQ(status, 3);

    const uint8_t* p = block.bytes();
    EXPECT_EQ(std::memcmp(p, "ZV.DLL\0\0", 8), 0);
    EXPECT_EQ(u32_at(p, 8), 0x101u);
    EXPECT_EQ(u32_at(p, 12), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(u32_at(p, 16), static_cast<uint32_t>(block.exit_event()));
    EXPECT_EQ(u32_at(p, 20), static_cast<uint32_t>(block.reply_event()));
    EXPECT_EQ(u32_at(p, 24), static_cast<uint32_t>(block.call_event()));
    uint64_t base = c.wide ? u64_at(p, c.base) : u32_at(p, c.base);
    EXPECT_EQ(base, c.wide ? reinterpret_cast<uintptr_t>(p)
                           : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
    EXPECT_EQ(u32_at(p, c.shmsz), 65536u);
    EXPECT_EQ(u32_at(p, c.argc), 4u);

    // Where the host finds an element: block + (ptr - base).
    auto element = [&](int index) {
        size_t d = c.descriptors + static_cast<size_t>(index) * c.descriptor_size;
        uint64_t ptr = c.wide ? u64_at(p, d + c.ptr) : u32_at(p, d + c.ptr);
        uint64_t off = ptr - base;
        if (!c.wide)
            off = static_cast<uint32_t>(off);
        EXPECT_LT(off, 65536u);
        return p + off;
    };
    struct Expected {
        int index;
        uint32_t type, byref, maxlen, elsz, elcnt;
    };
    const Expected fields[] = {
        {0, 3, 0, 7, 3, 1},  // "Hdrline": 4 + 7 bytes in 3 words
        {1, 1, 0, 0, 1, 1},  // -7
        {2, 3, 1, 10, 4, 1}, // "abc" of capacity 10: 4 + 10 bytes in 4 words
        {3, 2, 1, 0, 3, 2},  // two decimals of 12 bytes
    };
    for (const Expected& e : fields) {
        size_t d = c.descriptors + static_cast<size_t>(e.index) * c.descriptor_size;
        SCOPED_TRACE(e.index);
        EXPECT_EQ(u32_at(p, d), e.type);
        EXPECT_EQ(u32_at(p, d + 4), e.byref);
        EXPECT_EQ(u32_at(p, d + c.maxlen), e.maxlen);
        EXPECT_EQ(u32_at(p, d + c.elsz), e.elsz);
        EXPECT_EQ(u32_at(p, d + c.elcnt), e.elcnt);
    }
    EXPECT_EQ(u32_at(element(0), 0), 7u);
    EXPECT_EQ(std::memcmp(element(0) + 4, "Hdrline", 7), 0);
    EXPECT_EQ(static_cast<int32_t>(u32_at(element(1), 0)), -7);
    EXPECT_EQ(u32_at(element(2), 0), 3u);
    EXPECT_EQ(std::memcmp(element(2) + 4, "abc", 3), 0);
    // 1.5 = 1 x 100^0 + 50 x 100^-1: exponent 1, positive, digits 1 and 50. -250 = 2 x 100 + 50.
    const uint8_t one_and_a_half[12] = {1, 0, 1, 2, 1, 50, 0, 0, 0, 0, 0, 0};
    const uint8_t minus_250[12] = {2, 0, 0, 2, 2, 50, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(element(3), one_and_a_half, 12), 0);
    EXPECT_EQ(std::memcmp(element(3) + 12, minus_250, 12), 0);

    // Read back through the library the same way.
    std::string s;
    double r = 0;
    int32_t i = 0;
    EXPECT_EQ(block.get_string(2, 0, &s), ZV_OK);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(block.get_real(3, 1, &r), ZV_OK);
    EXPECT_EQ(r, -250);
    EXPECT_EQ(block.get_int(1, 0, &i), ZV_OK);
    EXPECT_EQ(i, -7);
    // The result field is where the host writes it.
    block.set_u32(c.result, static_cast<uint32_t>(-11));
    EXPECT_EQ(block.result(), -11);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, BlockLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// What a host might leave behind is read only inside the block: a string length above its capacity,
// an element index past the count, and an address outside the block are refused.
TEST(BlockReadBack, RefusesWhatLiesOutsideTheBlock) {
    for (Layout layout : {Layout::Bits32, Layout::Bits64}) {
        CallBlock block;
        ASSERT_EQ(block.create(layout, 16384), ZV_OK) << block.error();
        ASSERT_EQ(block.begin("Nextrow"), ZV_OK);
        int text = 0, ints = 0;
        ASSERT_EQ(block.add_string("", 8, true, &text), ZV_OK);
        ASSERT_EQ(block.add_ints({1, 2}, true, &ints), ZV_OK);
        std::string s;
        int32_t v = 0;
        EXPECT_EQ(block.get_int(ints, 1, &v), ZV_OK);
        EXPECT_EQ(v, 2);
        EXPECT_EQ(block.get_int(ints, 2, &v), ZV_ERR_ARGUMENT);

        Descriptor d = block.descriptor(text);
        size_t at = static_cast<size_t>(d.ptr - block.address_of(0)) &
                    (layout == Layout::Bits32 ? 0xffffffffu : ~size_t{0});
        block.set_u32(at, 9); // one more than its capacity
        EXPECT_EQ(block.get_string(text, 0, &s), ZV_ERR_ARGUMENT);

        d.ptr = block.address_of(block.size() - 2); // an integer that would end past the block
        block.set_descriptor(ints, d);
        EXPECT_EQ(block.get_int(ints, 0, &v), ZV_ERR_ARGUMENT);
        d.ptr = block.address_of(0) - 4; // before the block
        block.set_descriptor(ints, d);
        EXPECT_EQ(block.get_int(ints, 0, &v), ZV_ERR_ARGUMENT);
    }
}

// The block never takes more than it has room for, and a text above its capacity is refused
// instead of being cut.
TEST(BlockWrite, RefusesWhatDoesNotFit) {
    CallBlock block;
    ASSERT_EQ(block.create(Layout::Bits64, 8192), ZV_OK) << block.error();
    ASSERT_EQ(block.begin("Exec"), ZV_OK);
    EXPECT_EQ(block.add_string("longer", 3, false), ZV_ERR_ARGUMENT);
    EXPECT_EQ(block.add_string("x", 8000, false), ZV_ERR_NO_ROOM);
    EXPECT_EQ(block.add_real(std::nan(""), false), ZV_ERR_ARGUMENT);
    for (int i = 1; i < ZV_MAX_DESCRIPTORS; ++i)
        ASSERT_EQ(block.add_int(i, false), ZV_OK) << i;
    EXPECT_EQ(block.add_int(0, false), ZV_ERR_NO_ROOM);
    EXPECT_EQ(block.argc(), ZV_MAX_DESCRIPTORS);
    // A new call starts from an empty element area again.
    ASSERT_EQ(block.begin("Exec"), ZV_OK);
    EXPECT_EQ(block.argc(), 1);
    EXPECT_EQ(block.add_string("x", 4000, false), ZV_OK);
}

TEST(Script, StatementsEndAtSemicolonsOutsideComments) {
    struct Case {
        const char* script;
        std::vector<std::string> statements;
    };
    const Case cases[] = {
        {"SET A; SET B;", {"SET A;", " SET B;"}},
        {"{ a comment; with a semicolon }\nSELECT 1;\n{ trailing }\n",
         {"{ a comment; with a semicolon }\nSELECT 1;"}},
        {"SELECT 'a;b';", {"SELECT 'a;", "b';"}}, // the engine, too, ends a statement at any ';'
        {"EXIT", {"EXIT"}},
        {"  \n{only a comment}", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_statements(c.script), c.statements) << c.script;
}

} // namespace
