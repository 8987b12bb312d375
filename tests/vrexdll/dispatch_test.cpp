// The dispatcher on a block in memory, in both layouts: the result codes of a call, the bounds of
// every caller's field, the conversions and what comes back by reference.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "report/host/dll_block.h"
#include "vrexdll/mem_block.h"

namespace {

using vrexdll_test::kBase;
using vrexdll_test::MemBlock;
using vrexdll_test::RawDesc;

// The parameter is the width of the block's layout, 32 or 64. The host's state is process-wide, so
// TearDown clears the trace level that a Debug call may have left for the next test.
class Dispatch : public ::testing::TestWithParam<int> {
  protected:
    void TearDown() override { rpt::dll_host.trace = 0; }

    // Version into a fresh string: the call that shows the host still serves.
    void expect_version_served(MemBlock& b) {
        // begin rewrites the name and restarts the argument count, and add_string rewrites
        // descriptor 1, so this works on a block whose previous call was refused. Both use kBase,
        // so the block's base field must still hold it.
        b.begin("Version");
        int v = b.add_string("", 16, true);
        ASSERT_EQ(b.call(), 0);
        EXPECT_EQ(b.str_at(v), "A.04.20");
    }
};

std::string bits_name(const ::testing::TestParamInfo<int>& info) {
    return "Layout" + std::to_string(info.param);
}

// One refused call. In the table, 9 stands for a wrong argument count, 606 for too many arguments,
// 7 for an unknown name, and 8 for a wrong type or something outside the mapping.
struct CallCase {
    const char* what;
    std::function<void(MemBlock&)> build;
    int result;
    size_t mapped = SIZE_MAX; // the mapping's size when smaller than the block
};

TEST_P(Dispatch, ResultCodesOfTheCallAndItsArguments) {
    rpt::Decimal real;
    rpt::dec_from_double(1.5, &real);
    // The block's count includes the name, so 52 means 51 arguments. The first four cases never
    // call begin: their descriptors are still zero, and the expected answer comes from the count
    // alone.
    const std::vector<CallCase> cases = {
        {"no descriptors", [](MemBlock& b) { b.set_argc(0); }, 9},
        {"negative count", [](MemBlock& b) { b.set_argc(-1); }, 9},
        {"51 arguments", [](MemBlock& b) { b.set_argc(52); }, 606},
        {"a huge count", [](MemBlock& b) { b.set_argc(INT_MAX); }, 606},
        {"name an integer",
         [](MemBlock& b) {
             b.begin("Version");
             // Descriptor 0 is the function's name; type 1 is what add_ints writes, where a name
             // has type 3.
             RawDesc d = b.desc(0);
             d.type = 1;
             b.set_desc(0, d);
         },
         8},
        {"name in lower case", [](MemBlock& b) { b.begin("version"); }, 7},
        {"name cut short", [](MemBlock& b) { b.begin("Versio"); }, 7},
        {"name too long", [](MemBlock& b) { b.begin("VersionX"); }, 7},
        {"extra argument",
         [](MemBlock& b) {
             b.begin("Version");
             b.add_string("", 16, true);
             b.add_int(1, false);
         },
         9},
        {"missing argument",
         [](MemBlock& b) {
             // Hdrline takes a heading number, a text and a status; the status is left out here.
             b.begin("Hdrline");
             b.add_int(1, false);
             b.add_string("", 16, true);
         },
         9},
        {"Exec with five arguments",
         [](MemBlock& b) {
             b.begin("Exec");
             b.add_string("SET X", 16, false);
             b.add_int(0, true);
             b.add_int(0, true);
             b.add_string("", 16, true);
             b.add_int(0, true);
         },
         9},
        {"Exec without status",
         [](MemBlock& b) {
             b.begin("Exec");
             b.add_string("SET X", 16, false);
         },
         9},
        {"Exec with a real status",
         [](MemBlock& b) {
             b.begin("Exec");
             b.add_string("SET X", 16, false);
             b.add_real(0, true);
         },
         8},
        {"Exec with an integer array status",
         [](MemBlock& b) {
             b.begin("Exec");
             b.add_string("SET X", 16, false);
             // The type is right, but two elements stand where the callable takes a single
             // integer.
             b.add_ints({0, 0}, true);
         },
         8},
        {"Exec with a text aux",
         [](MemBlock& b) {
             b.begin("Exec");
             b.add_string("SET X", 16, false);
             b.add_int(0, true);
             b.add_string("", 16, true);
         },
         8},
        {"Version into an integer",
         [](MemBlock& b) {
             b.begin("Version");
             b.add_int(0, true);
         },
         8},
        {"Debug with a string",
         [](MemBlock& b) {
             b.begin("Debug");
             b.add_string("1", 4, false);
         },
         8},
        {"Rowcount into a real",
         [&](MemBlock& b) {
             b.begin("Rowcount");
             // The row count has to come back by reference as an integer, so a real is refused
             // here, although Debug accepts one by value.
             b.add_decimals({real}, true);
             b.add_int(0, true);
         },
         8},
        {"DebugEx with an integer",
         [](MemBlock& b) {
             b.begin("DebugEx");
             b.add_int(1, false);
         },
         8},
        {"descriptors past the mapping",
         [](MemBlock& b) {
             b.begin("Version");
             b.add_string("", 16, true);
         },
         8, 0},
        {"name past the mapping", [](MemBlock& b) { b.begin("Version"); }, 8, 4096 + 8},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemBlock b(GetParam());
        c.build(b);
        // Zero is a marker, since the offset of the second descriptor depends on the layout: the
        // mapping then ends at byte 76 for 32 bits and at byte 96 for 64 bits, just before the
        // argument's descriptor. The last case needs no such step: names start at 4096 in both
        // layouts, and 4096 + 8 covers the length field and only the first four letters of
        // "Version".
        size_t mapped = c.mapped;
        if (mapped == 0) // just the name's descriptor
            mapped = b.desc_offset(1);
        EXPECT_EQ(b.call(mapped), c.result);
        // A refusal must leave the host able to serve, so a good call follows on the same block,
        // this time with all of it mapped.
        expect_version_served(b);
    }
}

// Each case spoils one field of Version's string descriptor.
struct BoundsCase {
    const char* what;
    // Gets a copy of the descriptor to change, and the block's size for the cases that aim at its
    // end.
    std::function<void(RawDesc&, size_t size)> spoil;
};

// The untouched element has a capacity of 16 and a stride of 5 units, 20 bytes in all. Eight bytes
// before the end is therefore too late a start, 1000 elements need 20000 of the block's 16384
// bytes, and a capacity of 20 - 3 = 17 plus the 4-byte length is one byte over the stride. The
// huge values catch 32-bit arithmetic: a stride of UINT32_MAX units times 4 wraps to a step of
// minus 4 bytes.
TEST_P(Dispatch, ElementsOutsideTheMappingAnswer8) {
    const std::vector<BoundsCase> cases = {
        {"before the block", [](RawDesc& d, size_t) { d.ptr = kBase - 4; }},
        {"at the end", [](RawDesc& d, size_t size) { d.ptr = kBase + static_cast<uint32_t>(size); }},
        {"last element past the end",
         [](RawDesc& d, size_t size) { d.ptr = kBase + static_cast<uint32_t>(size) - 8; }},
        {"no element", [](RawDesc& d, size_t) { d.elcnt = 0; }},
        {"count past the end", [](RawDesc& d, size_t) { d.elcnt = 1000; }},
        {"huge count", [](RawDesc& d, size_t) { d.elcnt = UINT32_MAX; }},
        {"huge stride",
         [](RawDesc& d, size_t) {
             d.elsz = UINT32_MAX;
             d.elcnt = 2;
         }},
        {"text longer than the stride", [](RawDesc& d, size_t) { d.maxlen = d.elsz * 4 - 3; }},
        {"no stride", [](RawDesc& d, size_t) { d.elsz = 0; }},
        {"unknown type", [](RawDesc& d, size_t) { d.type = 4; }},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemBlock b(GetParam());
        b.begin("Version");
        int v = b.add_string("", 16, true);
        RawDesc d = b.desc(v);
        c.spoil(d, b.size());
        // desc returns a copy, so the spoiled fields count only once they are written back.
        b.set_desc(v, d);
        EXPECT_EQ(b.call(), 8);
        expect_version_served(b);
    }
}

TEST_P(Dispatch, OnlyTheLowWordOfAnAddressCounts) {
    MemBlock b(GetParam());
    b.begin("Version");
    int v = b.add_string("", 16, true);
    // The caller's address as a 32-bit process sees it wraps: base near the top, element past 2^32.
    b.put(b.base_offset(), 0xFFFFF000u);
    RawDesc d = b.desc(v);
    // add_string built the pointer on kBase, so kBase, and not the new base, has to come off to
    // get the offset.
    uint32_t offset = d.ptr - kBase;
    d.ptr = 0xFFFFF000u + offset; // wraps to a small number
    b.set_desc(v, d);
    RawDesc name = b.desc(0);
    // The name lies at offset 4096, which is 0x1000, so its address wraps to exactly 0, and the
    // string 12 bytes after it gets address 12. An address of zero is thus a valid one here, and
    // only a 32-bit subtraction of the base finds the offset again.
    name.ptr = 0xFFFFF000u + (name.ptr - kBase);
    b.set_desc(0, name);
    if (GetParam() == 64)
        b.put(b.desc_offset(v) + 12, 0xDEADBEEF); // the high word of a 64-bit address is not used
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(b.str_at(v), "A.04.20");
}

TEST_P(Dispatch, StringsComeBackByTheirLengthOnlyByReference) {
    MemBlock b(GetParam());
    b.begin("Version");
    // The version text has seven characters and the capacity is seven: an exact fit is enough,
    // with no room kept for a terminating null.
    int v = b.add_string("", 7, true);
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(b.str_at(v), "A.04.20");

    // Too small: 18 and the element as it was.
    b.begin("Version");
    v = b.add_string("abc", 6, true);
    EXPECT_EQ(b.call(), 18);
    EXPECT_EQ(b.str_at(v), "abc");

    // By value the text lands in place but the length is the caller's.
    b.begin("Version");
    v = b.add_string("x", 16, false);
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(b.length_at(v), 1u);
    // The length field still says 1, so only the first character of the version is read; it is no
    // longer the caller's "x", which shows that the text was written.
    EXPECT_EQ(b.str_at(v), "A");

    b.begin("Compiled");
    v = b.add_string("", 40, true);
    EXPECT_EQ(b.call(), 0);
    // The regular expression has to match the whole string; the day may be padded with a blank.
    EXPECT_THAT(b.str_at(v), ::testing::MatchesRegex("[A-Z][a-z][a-z] [ 123][0-9] [0-9][0-9][0-9][0-9]"));
}

TEST_P(Dispatch, DecimalsForIntegersConvertAndOutOfRangePassesTheLimitWith20) {
    MemBlock b(GetParam());
    rpt::Decimal three, huge, invalid = rpt::DEC_ZERO;
    // 3.9 has to arrive as 3, so the fraction is cut off and not rounded.
    rpt::dec_from_double(3.9, &three);
    rpt::dec_from_double(3e9, &huge);
    // A decimal has room for eight digit pairs, so a count of nine cannot be valid.
    invalid.count = 9;

    ::testing::internal::CaptureStderr();
    b.begin("Debug");
    int lvl = b.add_decimals({three}, true);
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(rpt::dll_host.trace, 3);
    // Nothing comes back through a by-value prototype: the flag is cleared.
    EXPECT_EQ(b.desc(lvl).byref, 0);

    b.begin("Debug");
    b.add_decimals({huge}, false);
    // 3e9 is above INT_MAX, 2147483647. The callable still runs, with the limit as its argument,
    // and 20 tells the caller about it; a null or an invalid decimal stops the call with 8
    // instead.
    EXPECT_EQ(b.call(), 20);
    EXPECT_EQ(rpt::dll_host.trace, INT_MAX);

    for (const rpt::Decimal& bad : {rpt::DEC_NULL, invalid}) {
        // A level that none of the calls asks for: finding 7 again shows that the callable was not
        // run.
        rpt::dll_host.trace = 7;
        b.begin("Debug");
        b.add_decimals({bad}, false);
        EXPECT_EQ(b.call(), 8);
        EXPECT_EQ(rpt::dll_host.trace, 7);
    }
    b.begin("Debug");
    b.add_int(0, false);
    EXPECT_EQ(b.call(), 0);
    // Ends the capture, so it has to come after the last Debug call whose message is checked.
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::HasSubstr("Vrex DLL: Debug level set to 3\n"));
    EXPECT_THAT(err, ::testing::HasSubstr("Vrex DLL: Debug level set to 2147483647\n"));
    EXPECT_THAT(err, ::testing::HasSubstr("Vrex DLL: Debug level set to 0\n"));
    EXPECT_EQ(rpt::dll_host.trace, 0);
}

TEST_P(Dispatch, RealsByReferenceComeBackOnlyWhenTheCallableChangesThem) {
    // 16 digits, more than a double carries through the host's conversion, and a null.
    rpt::Decimal sixteen{8, rpt::DEC_POSITIVE, 8, {12, 34, 56, 78, 90, 12, 34, 56}};
    MemBlock b(GetParam());
    b.begin("Nextval");
    int status = b.add_int(5, true);
    int reals = b.add_decimals({sixteen, rpt::DEC_NULL}, true);
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(b.int_at(status), -10); // no statement: nothing fetched, nothing written
    rpt::Decimal back = b.dec_at(reals, 0);
    // Compares the bytes, since a value that went through a double and back could look equal and
    // still have lost its last digits.
    EXPECT_EQ(memcmp(&back, &sixteen, sizeof back), 0);
    EXPECT_TRUE(rpt::dec_is_null(b.dec_at(reals, 1)));

    // A null by value is no number.
    b.begin("Nextval");
    b.add_int(5, true);
    // The same null was accepted by reference above, where the callable may fill it; by value it
    // would have to be read.
    b.add_decimals({rpt::DEC_NULL}, false);
    EXPECT_EQ(b.call(), 8);
}

TEST_P(Dispatch, ACallersLengthAboveItsCapacityReadsAsTheCapacity) {
    MemBlock b(GetParam());
    b.begin("DebugEx");
    int f = b.add_string("*0", 2, false);
    // element gives the offset of the string's length field, so this claims 100000 bytes for a
    // text with room for two. The host has to read just the two.
    b.put(b.element(f, 0), 100000);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Vrex DLL: Execution debug flags set to *0\n");
}

// With no statement the call itself succeeds with 0, and the failure, -10, is found only in the
// status argument. The other arguments start with values such as 7 or "old", so that a field which
// was cleared can be told from one left alone.
TEST_P(Dispatch, ReadersWithoutAStatementAnswerThroughTheirStatus) {
    MemBlock b(GetParam());
    b.begin("Rowcount");
    int rows = b.add_int(7, true);
    int status = b.add_int(0, true);
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(b.int_at(rows), 0);
    EXPECT_EQ(b.int_at(status), -10);

    for (const char* fn : {"Hdrline", "Nextrow"}) {
        SCOPED_TRACE(fn);
        b.begin(fn);
        // Hdrline has the heading number in front; after it, both take a text and a status.
        if (std::string(fn) == "Hdrline")
            b.add_int(1, false);
        int text = b.add_string("old", 16, true);
        status = b.add_int(0, true);
        EXPECT_EQ(b.call(), 0);
        EXPECT_EQ(b.int_at(status), -10);
        EXPECT_EQ(b.length_at(text), 0u);
    }

    b.begin("Hdrval");
    status = b.add_int(0, true);
    int count = b.add_int(9, true);
    b.add_strings({"a", "b"}, 8, true);
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(b.int_at(status), -10);
    // The count keeps the caller's 9, unlike the row count and the column count of XNextval, which
    // are set to 0.
    EXPECT_EQ(b.int_at(count), 9);

    b.begin("XNextval");
    b.add_string("row", 8, false);
    int xbuf = b.add_string("stale", 64, true);
    int cols = b.add_int(3, true);
    status = b.add_int(0, true);
    EXPECT_EQ(b.call(), 0);
    EXPECT_EQ(b.int_at(cols), 0);
    EXPECT_EQ(b.length_at(xbuf), 0u);
    EXPECT_EQ(b.int_at(status), -10);
}

// Runs each test in both layouts; bits_name makes the suffixes Layout32 and Layout64.
INSTANTIATE_TEST_SUITE_P(Layouts, Dispatch, ::testing::Values(32, 64), bits_name);

} // namespace
