// A batch's rows decoded in place: the views of values and NULLs (whose bytes are read past), every
// cut of a batch refused with nothing held, a failed allocation, and storage kept from batch to
// batch so that a batch no larger than one before allocates nothing.
#include "driver/proto/bulk_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "common/alloc_seam.h"
#include "driver/proto/wire.h"
#include "support/bytes.h"

namespace {

using namespace vrexdrv;
using vrex_test::Bytes;
using vrex_test::ByteWriter;

// Two rows: (1 "ab", 2 NULL carrying one byte) and (1 "c", 2 empty).
Bytes TwoRows() {
    return ByteWriter()
        .u16(2)
        .u16(1)
        .u8(0)
        .u32(2)
        .raw(Bytes{'a', 'b'})
        .u16(2)
        .u8(1)
        .u32(1)
        .raw(Bytes{'x'})
        .u16(2)
        .u16(1)
        .u8(0)
        .u32(1)
        .raw(Bytes{'c'})
        .u16(2)
        .u8(0)
        .u32(0)
        .bytes();
}

std::string Text(const ValueView& v) {
    return std::string(reinterpret_cast<const char*>(v.data), v.length);
}

TEST(BulkRows, ViewsOfEveryValueRowAfterRow) {
    Bytes wire = TwoRows();
    wire.push_back(0xEE); // what follows the batch stays unread
    BulkRows rows;
    const uint8_t* at = wire.data();
    int32_t kind = -1;
    ASSERT_EQ(rows.Decode(at, wire.data() + wire.size(), 2, false, kind), 1);
    EXPECT_EQ(at, wire.data() + wire.size() - 1);
    ASSERT_EQ(rows.RowCount(), 2u);
    uint32_t count = 0;
    const ValueView* first = rows.Row(0, count);
    ASSERT_EQ(count, 2u);
    EXPECT_FALSE(first[0].null);
    EXPECT_EQ(Text(first[0]), "ab");
    EXPECT_TRUE(first[1].null);
    const ValueView* second = rows.Row(1, count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(Text(second[0]), "c");
    EXPECT_FALSE(second[1].null);
    EXPECT_EQ(second[1].length, 0u);
    EXPECT_EQ(second[1].data, nullptr);
    // The views are of the rows' own copy: the reply's buffer serves the next request.
    wire.assign(wire.size(), 0);
    EXPECT_EQ(Text(rows.Row(0, count)[0]), "ab");
}

TEST(BulkRows, EveryCutIsShortAndHoldsNothing) {
    const Bytes wire = TwoRows();
    for (size_t n = 0; n < wire.size(); ++n) {
        BulkRows rows;
        const uint8_t* at = wire.data();
        int32_t kind = -1;
        EXPECT_EQ(rows.Decode(at, wire.data() + n, 2, false, kind), 0) << n;
        EXPECT_EQ(kind, FK_SHORT_REPLY) << n;
        EXPECT_EQ(rows.RowCount(), 0u) << n;
    }
    // A length past the end is refused whatever its size.
    const Bytes huge = ByteWriter().u16(1).u16(1).u8(0).u32(0xFFFFFFFF).raw(Bytes{'a'}).bytes();
    BulkRows rows;
    const uint8_t* at = huge.data();
    int32_t kind = -1;
    EXPECT_EQ(rows.Decode(at, huge.data() + huge.size(), 1, false, kind), 0);
    EXPECT_EQ(kind, FK_SHORT_REPLY);
}

TEST(BulkRows, StorageKeptFromBatchToBatch) {
    const Bytes wire = TwoRows();
    BulkRows rows, incoming;
    int32_t kind = -1;
    // A first batch that cannot get its storage.
    alloc_seam_fail_nth(1);
    const uint8_t* at = wire.data();
    EXPECT_EQ(rows.Decode(at, wire.data() + wire.size(), 2, false, kind), 0);
    EXPECT_EQ(kind, FK_MEMORY);
    EXPECT_EQ(rows.RowCount(), 0u);
    at = wire.data();
    ASSERT_EQ(rows.Decode(at, wire.data() + wire.size(), 2, false, kind), 1);
    ASSERT_TRUE(incoming.ReserveLike(rows));
    // From now on neither decoding allocates: a second helper allocation would fail, and the
    // probe below would then find the seam already spent.
    alloc_seam_fail_nth(2);
    for (int batch = 0; batch < 4; ++batch) {
        at = wire.data();
        ASSERT_EQ(incoming.Decode(at, wire.data() + wire.size(), 2, false, kind), 1) << batch;
        rows.Swap(incoming);
        uint32_t count = 0;
        EXPECT_EQ(Text(rows.Row(1, count)[0]), "c");
    }
    EXPECT_FALSE(alloc_seam_fails()) << "a batch allocated";
    alloc_seam_fail_nth(0);
}

} // namespace
