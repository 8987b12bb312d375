// Serial access paths over a live database: every record once in set order with the selected
// columns, the record number alone, an empty set, the NULL row of an outer join, restarts, a
// reset path read again, a selection window of array elements over many batches and a failing
// scan.
#include <string>

#include "engine/image/access_live.h"

namespace image_test {
namespace {

using Rows = std::vector<int>;

class SerialAccess : public AccessLive {};

std::string Text(FIELD_VALUE* f) {
    return f->result->Null() ? "<null>" : static_cast<STRING_VAL_ENTRY*>(f->result.get())->Text();
}

TEST_F(SerialAccess, ReadsEveryRecordWithTheSelectedColumns) {
    Open();
    FIELD_VALUE* note = Column("ORDERS", "NOTE");
    FIELD_VALUE* rid = RowId("ORDERS");
    FIELD_VALUE* no = Column("ORDERS", "ORDNO");
    FIELD_VALUE* note2 = Column("ORDERS", "NOTE");
    VAccess* path = Own(db_->AddSeqAccess(Table("ORDERS"), IdxHdl{0}, 0));
    auto* a = static_cast<ImageDb6::Access*>(path);
    ASSERT_EQ(db_->InitAccess(path, &fields_), 0);
    // Only ORDNO and NOTE travel: NOTE lies after ORDNO in the entry, twice at one offset.
    EXPECT_EQ(a->ctx.scan_rec_sz, 4 + 6 + 20);
    EXPECT_EQ(a->ctx.ofs_tab[0], 6);
    EXPECT_EQ(a->ctx.ofs_tab[1], -1);
    EXPECT_EQ(a->ctx.ofs_tab[2], 0);
    EXPECT_EQ(a->ctx.ofs_tab[3], 6);
    ASSERT_EQ(db_->StartAccess(path), 0);
    ASSERT_EQ(db_->FetchAccess(path, &fields_), 0);
    EXPECT_EQ(Text(no), "O1");
    EXPECT_EQ(Text(note), "red apples");
    EXPECT_EQ(Text(note2), "red apples");
    ASSERT_EQ(db_->FetchAccess(path, &fields_), 0);
    EXPECT_EQ(Text(no), "O2");
    EXPECT_EQ(Pass(path, rid), (Rows{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(db_->table(TableIdx(*db_, "ORDERS")).rows_read, 8);
    // After the end the path answers 1 until it is started again.
    EXPECT_EQ(db_->FetchAccess(path, &fields_), 1);
    db_->ResetAccess(path);
    EXPECT_EQ(a->ctx.data, nullptr);
    EXPECT_EQ(ReadAll(path, rid), (Rows{1, 2, 3, 4, 5, 6}));
}

// Array elements far from the set's first element: the selection window starts at the byte of
// the lowest selected element (element 8 on), and every batch entry holds only the selected
// elements, in element order, whatever order the columns come in.
TEST_F(SerialAccess, ArrayElementsInAWindowOverManyBatches) {
    constexpr int kRecords = 8000;
    std::string data;
    for (int i = 1; i <= kRecords; ++i) {
        data += "a|";
        for (int e = 0; e < 12; ++e)
            data += std::to_string(i * 100 + e) + (e < 11 ? "," : "|");
        data += "b" + std::to_string(i % 1000) + "\n";
    }
    OpenGenerated("item A X2\nitem ARR 12I2\nitem B X4\nset WIDE detail\n  items A ARR B\n",
                  {{"WIDE.data", data}});
    FIELD_VALUE* b = Column("WIDE", "B");
    FIELD_VALUE* tenth = Column("WIDE", "ARR", 0, 10);
    FIELD_VALUE* rid = RowId("WIDE");
    FIELD_VALUE* seventh = Column("WIDE", "ARR", 0, 7);
    VAccess* path = Own(db_->AddSeqAccess(Table("WIDE"), IdxHdl{0}, 0));
    auto* a = static_cast<ImageDb6::Access*>(path);
    ASSERT_EQ(db_->InitAccess(path, &fields_), 0);
    // Elements 8 (ARR[7]), 11 (ARR[10]) and 13 (B) travel: 4 + 4 + 4 bytes after the number.
    EXPECT_EQ(a->ctx.scan_rec_sz, 4 + 12);
    EXPECT_EQ(a->ctx.ofs_tab[0], 8);
    EXPECT_EQ(a->ctx.ofs_tab[1], 4);
    EXPECT_EQ(a->ctx.ofs_tab[3], 0);
    ASSERT_EQ(db_->StartAccess(path), 0);
    int n = 0;
    while (db_->FetchAccess(path, &fields_) == 0) {
        ++n;
        auto value = [](FIELD_VALUE* f) { return static_cast<INT_VAL_ENTRY*>(f->result.get())->value; };
        ASSERT_EQ(value(rid), n);
        ASSERT_EQ(value(tenth), n * 100 + 10) << n;
        ASSERT_EQ(value(seventh), n * 100 + 7) << n;
        ASSERT_EQ(Text(b), "b" + std::to_string(n % 1000)) << n;
    }
    EXPECT_EQ(n, kRecords);
}

TEST_F(SerialAccess, RecordNumberAloneHasEntriesOfFourBytes) {
    Open();
    FIELD_VALUE* rid = RowId("CUSTOMERS");
    VAccess* path = Own(db_->AddSeqAccess(Table("CUSTOMERS"), IdxHdl{0}, 0));
    EXPECT_EQ(ReadAll(path, rid), (Rows{1, 2, 3}));
    EXPECT_EQ(static_cast<ImageDb6::Access*>(path)->ctx.scan_rec_sz, 4);
}

TEST_F(SerialAccess, ColumnsOfAnotherEntryStayAlone) {
    Open();
    FIELD_VALUE* other = Column("ORDERS", "NOTE", 1);
    FIELD_VALUE* rid = RowId("CUSTOMERS");
    VAccess* path = Own(db_->AddSeqAccess(Table("CUSTOMERS"), IdxHdl{0}, 0));
    EXPECT_EQ(ReadAll(path, rid), (Rows{1, 2, 3}));
    EXPECT_FALSE(other->value_loaded);
}

TEST_F(SerialAccess, EmptySetAndTheOuterJoinNullRow) {
    Open();
    FIELD_VALUE* rid = RowId("SPARE");
    FIELD_VALUE* note = Column("SPARE", "NOTE");
    VAccess* inner = Own(db_->AddSeqAccess(Table("SPARE"), IdxHdl{0}, 0));
    EXPECT_EQ(ReadAll(inner, rid), Rows{});
    VAccess* outer = Own(db_->AddSeqAccess(Table("SPARE"), IdxHdl{0}, 1));
    // No match: one row of NULLs, then the end.
    EXPECT_EQ(ReadAll(outer, rid), Rows{0});
    EXPECT_TRUE(note->result->Null());
    EXPECT_TRUE(note->value_loaded);
    // A matched outer row (GetAccess) ends without the NULL row.
    ASSERT_EQ(db_->StartAccess(outer), 0);
    EXPECT_EQ(db_->GetAccess(outer), outer);
    EXPECT_EQ(db_->FetchAccess(outer, &fields_), 1);
    // The next outer row starts afresh.
    EXPECT_EQ(Pass(outer, rid), Rows{0});
}

TEST_F(SerialAccess, RestartReadsFromTheBeginning) {
    Open();
    FIELD_VALUE* rid = RowId("ORDERS");
    VAccess* path = Own(db_->AddSeqAccess(Table("ORDERS"), IdxHdl{0}, 0));
    ASSERT_EQ(db_->InitAccess(path, &fields_), 0);
    ASSERT_EQ(db_->StartAccess(path), 0);
    ASSERT_EQ(db_->FetchAccess(path, &fields_), 0);
    ASSERT_EQ(db_->FetchAccess(path, &fields_), 0);
    EXPECT_EQ(Pass(path, rid), (Rows{1, 2, 3, 4, 5, 6}));
}

TEST_F(SerialAccess, FailedScanEndsThePath) {
    Open({"--fault", "5/3=cond:-8"});
    FIELD_VALUE* rid = RowId("ORDERS");
    VAccess* path = Own(db_->AddSeqAccess(Table("ORDERS"), IdxHdl{0}, 0));
    EXPECT_EQ(ReadAll(path, rid), Rows{-1});
}

} // namespace
} // namespace image_test
