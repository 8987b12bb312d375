// Bounded decoding: every element family cut at every point fails without reading past the body
// (the decoder runs over a heap block of exactly the cut bytes), and counts and lengths that the
// remaining bytes cannot hold fail before anything is allocated.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/alloc_seam.h"
#include "server/proto/element_result.h"
#include "server/proto/element_sets.h"
#include "wire_helpers.h"

namespace {

using namespace server_test;

// The name is more than a label for messages: two tests below compare it to decide what to expect.
// The factory exists so that an attempt can start from a fresh element.
struct Family {
    const char* what;
    std::function<std::unique_ptr<AbstractElement>()> make;
    Bytes whole;
};

// The pointer to E is converted to the base pointer on return, so E needs a default constructor
// and must derive from AbstractElement.
template <class E> std::function<std::unique_ptr<AbstractElement>()> maker() {
    return [] { return std::make_unique<E>(); };
}

// The encodings are big-endian and must be consumed to the last byte. A spare byte at the end
// would break both the size checks and the rule that a shortened body fails.
std::vector<Family> families() {
    const ByteOrder big = ByteOrder::Big;
    std::vector<Family> f;
    f.push_back({"enumerated", maker<AccessModeElement>(), {0, 1}});
    f.push_back({"boolean", maker<UpdatableElement>(), {0, 1}});
    f.push_back({"16-bit", maker<ColumnNumberElement>(), {0, 1}});
    f.push_back({"signed 32-bit", maker<NumberOfRowsElement>(), {0, 0, 0, 1}});
    f.push_back({"unsigned 32-bit", maker<StatementId>(), {0, 0, 0, 1}});
    f.push_back({"string", maker<TableName>(), ByteWriter(big).u16(3).text("abc").bytes()});
    f.push_back({"long string", maker<TableName>(), ByteWriter(big).u16(0xFFFF).u32(3).text("abc").bytes()});
    f.push_back({"vector", maker<ColumnNumberVectorElement>(), ByteWriter(big).u16(2).i16(1).i16(2).bytes()});
    f.push_back({"fetch data", maker<FetchData>(), ByteWriter(big).u16(1).u8(0).u32(2).u16(7).bytes()});
    // Two values: number 1 with the single data byte 9, then number 2 with indicator 1 and length
    // 0.
    f.push_back({"fetch data set", maker<FetchDataSet>(),
                 ByteWriter(big).u16(2).u16(1).u8(0).u32(1).u8(9).u16(2).u8(1).u32(0).bytes()});
    // Two rows, the second with a value count of 0, so an empty row is covered too.
    f.push_back({"fetch data bulk", maker<FetchDataBulk>(),
                 ByteWriter(big).u16(100).u16(2).u16(1).u16(1).u8(0).u32(1).u8(9).u16(0).bytes()});
    f.push_back({"parameter data", maker<ParameterData>(),
                 ByteWriter(big).u16(1).i16(4).u8(0).u32(4).u32(5).bytes()});
    f.push_back(
        {"parameter data set", maker<ParameterDataSet>(),
         ByteWriter(big).u16(2).u16(1).i16(5).u8(0).u32(2).u16(3).u16(2).i16(1).u8(1).u32(0).bytes()});
    f.push_back({"result set description", maker<ResultSetDescription>(), [&] {
                     ByteWriter w(big);
                     w.u16(1);
                     return column_description(w, "A", 4, 0, "O", 10, 0, "T", 4, 0).bytes();
                 }()});
    // The parentheses matter: this is 26 bytes of value 1, where braces would give the two bytes
    // 26 and 1.
    f.push_back({"native lengths", maker<NativeLengthValuesElement>(), Bytes(26, 1)});
    return f;
}

TEST(BoundedDecoding, EveryFamilyDecodesWholeAndFailsAtEveryCut) {
    for (const auto& fam : families()) {
        auto whole = fam.make();
        size_t used = 0;
        // A fatal check, because the sizes and cuts below mean nothing if the whole body does not
        // decode.
        ASSERT_TRUE(decode(*whole, fam.whole, codec_of('H'), &used)) << fam.what;
        EXPECT_EQ(used, fam.whole.size()) << fam.what;
        // A short string sent in the long form is sent back in the short one.
        if (std::string(fam.what) != "long string") {
            // The plain "abc" is 5 bytes both ways; in the long form it arrives as 9 (2 + 4 + 3)
            // and would be measured as 5.
            EXPECT_EQ(whole->ElementSize(), fam.whole.size()) << fam.what;
        }
        // Cut 0 is the empty body, and the last cut lacks one byte. The new element per cut keeps
        // values from an earlier decode out of the result.
        for (size_t cut = 0; cut < fam.whole.size(); ++cut) {
            auto e = fam.make();
            const Bytes part(fam.whole.begin(), fam.whole.begin() + static_cast<long>(cut));
            EXPECT_FALSE(decode(*e, part, codec_of('H'))) << fam.what << " cut at " << cut;
        }
    }
}

TEST(BoundedDecoding, CountsAndLengthsBeyondTheBodyFail) {
    const ByteOrder big = ByteOrder::Big;
    std::vector<Family> f;
    f.push_back({"string of 4 GB", maker<TableName>(),
                 ByteWriter(big).u16(0xFFFF).u32(0xFFFFFFFF).text("ab").bytes()});
    // The smallest possible overrun: four bytes declared, three present.
    f.push_back({"string one short", maker<TableName>(), ByteWriter(big).u16(4).text("abc").bytes()});
    f.push_back(
        {"vector of 65535", maker<ColumnNumberVectorElement>(), ByteWriter(big).u16(0xFFFF).i16(1).bytes()});
    f.push_back({"fetch data of 4 GB", maker<FetchData>(),
                 ByteWriter(big).u16(1).u8(0).u32(0xFFFFFFFF).u8(1).bytes()});
    f.push_back({"parameter of 4 GB", maker<ParameterData>(),
                 ByteWriter(big).u16(1).i16(1).u8(0).u32(0xFFFFFFF0).bytes()});
    // The 40 zeros could hold four empty parameters of 9 bytes, so the first entries are readable
    // and it is the count of 65535 that cannot be met.
    f.push_back(
        {"65535 parameters", maker<ParameterDataSet>(), ByteWriter(big).u16(0xFFFF).zeros(40).bytes()});
    f.push_back(
        {"65535 columns", maker<ResultSetDescription>(), ByteWriter(big).u16(0xFFFF).zeros(40).bytes()});
    // An empty row is only its 2-byte count, so 20 of the 65535 rows would fit.
    f.push_back({"65535 rows", maker<FetchDataBulk>(), ByteWriter(big).u16(0).u16(0xFFFF).zeros(40).bytes()});
    f.push_back({"65535 values", maker<FetchDataSet>(), ByteWriter(big).u16(0xFFFF).zeros(40).bytes()});
    for (const auto& fam : f) {
        auto e = fam.make();
        EXPECT_FALSE(decode(*e, fam.whole, codec_of('H'))) << fam.what;
    }
}

TEST(BoundedDecoding, EncodingNeverWritesPastTheBuffer) {
    TableName t;
    t.value = "abc";
    // "abc" needs 2 + 3 = 5 bytes, one more than this buffer has.
    uint8_t out[4];
    uint8_t* cur = out;
    EXPECT_FALSE(t.PutElement(cur, out + 4, codec_of('H')));
    // A refused encoding must leave the cursor where it was, so the caller sees no partial output.
    EXPECT_EQ(cur, out);
    FetchDataBulk bulk;
    ASSERT_TRUE(bulk.Reset());
    cur = out;
    // The shortest bulk form is two 16-bit fields, 4 bytes, so a limit of 3 is again one short.
    EXPECT_FALSE(bulk.PutElement(cur, out + 3, codec_of('H')));
}

} // namespace

namespace {

TEST(BoundedDecoding, EveryAllocationFailureFailsTheDecoderCleanly) {
    for (const auto& fam : families()) {
        int failures = 0;
        // An element with k allocations fails for n = 1 to k and succeeds at k + 1, so failures
        // ends as the number of allocations.
        for (uint32_t n = 1; n < 100; ++n) {
            auto e = fam.make();
            // Armed after the element is made, so that only allocations during decoding are
            // counted.
            alloc_seam_fail_nth(n);
            const bool ok = decode(*e, fam.whole, codec_of('H'));
            // Disarmed before the result is used, because a count not yet reached could otherwise
            // strike a later allocation.
            alloc_seam_fail_nth(0);
            if (ok)
                break;
            ++failures;
        }
        // Numbers allocate nothing and never fail; every other family fails at each of its
        // allocations and then succeeds (AddressSanitizer reports what a failure leaks).
        const std::string what = fam.what;
        // The search for "bit" covers the three integer families. A new family that allocates
        // nothing must match one of these names or be added here.
        const bool allocates = what != "native lengths" && what.find("bit") == std::string::npos &&
                               what != "enumerated" && what != "boolean";
        // The loop runs 99 times at most, so 99 failures mean that no attempt succeeded.
        EXPECT_LT(failures, 99) << what;
        EXPECT_EQ(failures > 0, allocates) << what << " failed " << failures << " times";
    }
}

} // namespace
