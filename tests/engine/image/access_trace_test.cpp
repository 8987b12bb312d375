// The traces of the access paths (the choice a LIKE path makes, a NULL key, the field selection)
// and the batch reader's refusal of a batch whose entries do not fit.
#include <cstring>

#include "engine/image/access_live.h"
#include "expr/expr_codes.h"
#include "support/trace_capture.h"

namespace image_test {
namespace {

using Rows = std::vector<int>;

class AccessTrace : public AccessLive {};

TEST_F(AccessTrace, LikeChoiceNullKeyAndFieldSelection) {
    Open();
    vrex_test::TraceCapture trace("S2K2");
    FIELD_VALUE* rid = nullptr;
    VAccess* fts = Keyed("ORDERS", "NOTE", Expr_REL_LIKE, {"%apples%"}, &rid);
    EXPECT_EQ(ReadAll(fts, rid), (Rows{1, 5}));
    int fldno = db_->GetFtsField(fields_[0]->FieldId(), nullptr, nullptr);
    EXPECT_TRUE(trace.has_line("S2: LIKE: use FTS, fld#=" + std::to_string(fldno)));
    EXPECT_TRUE(trace.has_line("S2: scan_fts: set#=3"));
    EXPECT_TRUE(trace.has_line("S2:  [0] fld#=" + std::to_string(fldno) + " '@apples@'"));
    EXPECT_TRUE(trace.has_line("S2:  [0] field NOTE, ofs = 0 (0/2/5/-1,0)"));
    EXPECT_TRUE(trace.has_line("S2:  [1] field ROWID, ofs = -1 (0/2/6/-1,0)"));
    VAccess* seq = Keyed("ORDERS", "NOTE", Expr_REL_LIKE, {"%a-b%"}, &rid);
    EXPECT_EQ(ReadAll(seq, rid).size(), 6u);
    EXPECT_TRUE(trace.has_line("S2: LIKE: fallback to sequential access"));
    fields_.clear(); // FROM entry 0 reads another table now
    VAccess* none = Keyed("CUSTOMERS", "CUST", Expr_REL_EQ, {"null"}, &rid);
    EXPECT_EQ(ReadAll(none, rid), Rows{});
    EXPECT_TRUE(trace.has_line("K2: ImageDb6::ConvertKey - NULL value, ignored"));
}

// A filled area: next, count, size, then entries of 4 + rec bytes.
std::vector<char> area(uint32_t count, uint32_t size) {
    std::vector<char> a(kScanArea, 0);
    std::memcpy(a.data() + 4, &count, 4);
    std::memcpy(a.data() + 8, &size, 4);
    return a;
}

TEST(ScanBatch, EntriesMustFitTheBatchAndTheArea) {
    ScanBatch b;
    int recno = 0;
    const char* rec = nullptr;
    auto empty = area(0, 0);
    EXPECT_EQ(b.Begin(empty.data()), 0);
    EXPECT_FALSE(b.Take(0, &recno, &rec));
    auto two = area(2, 2 * 8);
    uint32_t r = 7;
    std::memcpy(two.data() + 12, &r, 4);
    r = 8;
    std::memcpy(two.data() + 20, &r, 4);
    EXPECT_EQ(b.Begin(two.data()), 2);
    ASSERT_TRUE(b.Take(4, &recno, &rec));
    EXPECT_EQ(recno, 7);
    EXPECT_EQ(rec, two.data() + 16);
    ASSERT_TRUE(b.Take(4, &recno, &rec));
    // The entries' size says 16 bytes: a third entry, or a wider one, does not fit.
    EXPECT_FALSE(b.Take(4, &recno, &rec));
    EXPECT_EQ(b.Begin(two.data()), 2);
    ASSERT_TRUE(b.Take(10, &recno, &rec));
    EXPECT_FALSE(b.Take(10, &recno, &rec));
    // A record that does not exist is its record number 0 alone; the next entry follows it.
    auto missing = area(2, 4 + 8);
    r = 9;
    std::memcpy(missing.data() + 16, &r, 4);
    EXPECT_EQ(b.Begin(missing.data()), 2);
    ASSERT_TRUE(b.Take(4, &recno, &rec));
    EXPECT_EQ(recno, 0);
    ASSERT_TRUE(b.Take(4, &recno, &rec));
    EXPECT_EQ(recno, 9);
    EXPECT_EQ(rec, missing.data() + 20);
    EXPECT_FALSE(b.Take(4, &recno, &rec));
    // Sizes beyond the area, or more entries than four bytes each can hold, are refused.
    auto big = area(1, kScanArea);
    EXPECT_EQ(b.Begin(big.data()), -1);
    auto many = area(5, 16);
    EXPECT_EQ(b.Begin(many.data()), -1);
}

} // namespace
} // namespace image_test
