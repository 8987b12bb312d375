// Bounded fuzz loops over the wire element decoders: seeds, every cut of each, mutations and
// random bodies; a crash, an out-of-bounds read (AddressSanitizer) or a broken check fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/server/proto_fuzz.h"
#include "support/bytes.h"
#include "support/fuzz_loop.h"
#include "wire_helpers.h"

namespace {

using vrex_test::ByteOrder;
using vrex_test::ByteWriter;

// A seed: the client choice byte, then the body.
std::string seed(uint8_t choice, const ByteWriter& body) {
    // The count-and-character constructor keeps a choice of 0 as a real NUL byte, and appending by
    // iterators keeps the zero bytes of the body; a C string would end at the first of them.
    std::string s(1, static_cast<char>(choice));
    s.append(body.bytes().begin(), body.bytes().end());
    return s;
}

// Shared by the loops below. Four seeds ask for 1600 mutations beside the 2000 random inputs.
vrex_test::FuzzLoopOptions options() {
    vrex_test::FuzzLoopOptions o;
    o.mutations_per_seed = 400;
    o.random_inputs = 2000;
    o.max_random_size = 64;
    return o;
}

TEST(ProtoFuzz, ParameterDataSet) {
    // A parameter is number, type, indicator byte, 32-bit length, data. The third seed's length of
    // 6 covers an inner u32 and "xy"; the last has indicator 1 and no data. The choice matches the
    // body's byte order: even with big, odd with little.
    const std::vector<std::string> seeds = {
        seed(0, ByteWriter(ByteOrder::Big)
                    .u16(2)
                    .u16(1)
                    .i16(11)
                    .u8(0)
                    .u32(16)
                    .zeros(16)
                    .u16(2)
                    .i16(-5)
                    .u8(0)
                    .u32(10)
                    .zeros(10)),
        seed(1, ByteWriter(ByteOrder::Little).u16(1).u16(1).i16(1).u8(0).u32(3).text("abc")),
        seed(3, ByteWriter(ByteOrder::Little).u16(1).u16(1).i16(-4).u8(0).u32(6).u32(2).text("xy")),
        seed(0, ByteWriter(ByteOrder::Big).u16(1).u16(1).i16(2).u8(1).u32(0)),
    };
    // Strictly greater, so with four seeds a result of 4 fails: a loop that stops at its seeds
    // does not pass.
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_parameter_data_set, seeds, options()), seeds.size());
}

TEST(ProtoFuzz, ResultSetDescription) {
    // A column with three empty strings takes 22 bytes (8 + 8 + 6), so the 44 zeros of the second
    // seed are exactly the two columns its count announces.
    const std::vector<std::string> seeds = {
        seed(0, server_test::column_description(ByteWriter(ByteOrder::Big).u16(1), "A", 4, 0, "O", 10, 0, "T",
                                                4, 1)),
        seed(3, ByteWriter(ByteOrder::Little).u16(2).zeros(44)),
    };
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_result_set_description, seeds, options()), seeds.size());
}

TEST(ProtoFuzz, FetchDataBulk) {
    // After the leading 16-bit field comes the row count, then per row a value count and the
    // values. The first row holds four data bytes, the second an indicator of 1 with length 0.
    const std::vector<std::string> seeds = {
        seed(0, ByteWriter(ByteOrder::Big)
                    .u16(100)
                    .u16(2)
                    .u16(1)
                    .u16(1)
                    .u8(0)
                    .u32(4)
                    .u32(7)
                    .u16(1)
                    .u16(1)
                    .u8(1)
                    .u32(0)),
        seed(1, ByteWriter(ByteOrder::Little).u16(0).u16(0)),
    };
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_fetch_data_bulk, seeds, options()), seeds.size());
}

TEST(ProtoFuzz, StringsAndVectors) {
    // A length of 0xFFFF announces a 32-bit length behind it. The escape \xC5 ends at the x, which
    // is no hex digit, so that text has the three bytes declared.
    const std::vector<std::string> strings = {
        seed(0, ByteWriter(ByteOrder::Big).u16(2).text("T1")),
        seed(2, ByteWriter(ByteOrder::Big).u16(0xFFFF).u32(3).text("\xBB\xC5x")),
        seed(1, ByteWriter(ByteOrder::Little).u16(0)),
    };
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_string_element, strings, options()), strings.size());
    const std::vector<std::string> vectors = {
        seed(0, ByteWriter(ByteOrder::Big).u16(3).i16(3).i16(1).i16(2)),
        seed(1, ByteWriter(ByteOrder::Little).u16(0)),
    };
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_vector_element, vectors, options()), vectors.size());
}

} // namespace
