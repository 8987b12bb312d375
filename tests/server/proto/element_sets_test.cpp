// Rows, bulks, parameter sets, result set descriptions and native lengths: bytes in both byte
// orders written out here, decoded back.
#include <gtest/gtest.h>

#include <memory>

#include "server/proto/element_result.h"
#include "server/proto/element_sets.h"
#include "support/trace_capture.h"
#include "wire_helpers.h"

namespace {

using namespace server_test;

// A row of INTEGER columns 1..n holding value v (NULL when null_column matches).
void fill_row(FetchDataSet& row, int n, uint32_t v, int null_column = 0) {
    // An ASSERT in a helper returns from the helper only. The calling test goes on, with a row
    // that may be incomplete.
    ASSERT_TRUE(row.Reset());
    for (int c = 1; c <= n; ++c) {
        auto d = std::make_unique<FetchData>();
        // The bytes are laid out low byte first, as the server holds an INTEGER: 0x0A0B0C0D
        // becomes 0D 0C 0B 0A. Encoding then gives the same number in either client order.
        const uint8_t bytes[] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                 static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
        // Columns count from 1, so the default null_column of 0 matches none of them.
        ASSERT_TRUE(d->SetData(static_cast<uint16_t>(c), bytes, 4, c == null_column, 4));
        row.DataList()->Append(std::move(d));
    }
    // Encoding goes by this count and not by the length of the list, so it must be set after the
    // columns are appended.
    row.SetValidData(static_cast<uint16_t>(n));
}

void integer_column(ByteWriter& w, uint16_t column, uint32_t v) {
    // One column takes 2 + 1 + 4 + 4 = 11 bytes. The last four are written as a number, so they
    // follow the writer's order like the header does.
    w.u16(column).u8(0).u32(4).u32(v);
}

TEST(FetchDataSetWire, SendsOnlyTheValidItems) {
    for (char order : {'H', 'L'}) {
        FetchDataSet row;
        fill_row(row, 10, 0x0A0B0C0D);
        // The list still holds ten columns; lowering the count from 10 to 3 is enough to keep the
        // other seven off the wire, without removing them.
        row.SetValidData(3);
        ByteWriter w(order_of(order));
        w.u16(3);
        for (uint16_t c = 1; c <= 3; ++c)
            integer_column(w, c, 0x0A0B0C0D);
        EXPECT_EQ(encode(row, codec_of(order)), w.bytes());
        FetchDataSet back;
        ASSERT_TRUE(decode(back, w.bytes(), codec_of(order)));
        EXPECT_EQ(back.ValidData(), 3);
        // The receiver builds its list from the count on the wire, so here list size and valid
        // count agree.
        ASSERT_EQ(back.DataList()->ListSize(), 3u);
        EXPECT_EQ(back.DataList()->Last()->Column(), 3);
    }
    FetchDataSet none;
    // A set on which Reset was not called is encoded as a count of 0.
    EXPECT_EQ(encode(none, codec_of('H')), (Bytes{0, 0}));
}

TEST(FetchDataBulkWire, TwoRowsTheSecondWithANullAndTheEndStatus) {
    for (char order : {'H', 'L'}) {
        FetchDataBulk bulk;
        ASSERT_TRUE(bulk.Reset());
        for (int r = 0; r < 2; ++r) {
            auto row = std::make_unique<FetchDataSet>();
            // The first row holds 7 in both columns. The second holds 8, with column 2 NULL.
            fill_row(*row, 2, 7 + r, r == 1 ? 2 : 0);
            bulk.DataSetList()->Append(std::move(row));
        }
        bulk.SetValidDataSet(2);
        // This has to follow Reset, which puts the status back to 0.
        bulk.contStatus = 100;
        ByteWriter w(order_of(order));
        // The bulk starts with the status and the number of rows; each row then brings its own
        // column count, so rows are read one after the other without a total length.
        w.u16(100).u16(2);
        w.u16(2);
        integer_column(w, 1, 7);
        integer_column(w, 2, 7);
        w.u16(2);
        integer_column(w, 1, 8);
        // The NULL column ends after its length of 0. The 8 that fill_row passed along with the
        // null flag is not sent.
        w.u16(2).u8(1).u32(0);
        EXPECT_EQ(encode(bulk, codec_of(order)), w.bytes()) << order;

        FetchDataBulk back;
        ASSERT_TRUE(decode(back, w.bytes(), codec_of(order)));
        EXPECT_EQ(back.contStatus, 100);
        EXPECT_EQ(back.ValidDataSet(), 2);
        FetchDataSet* second = back.DataSetList()->Last();
        ASSERT_NE(second, nullptr);
        FetchData* null_column = second->DataList()->Last();
        EXPECT_TRUE(null_column->IsNull());
        EXPECT_EQ(null_column->Length(), 0u);
        // Received rows keep the sender's order: no SQL type travels.
        const Bytes seven = ByteWriter(order_of(order)).u32(7).bytes();
        FetchData* first = back.DataSetList()->First()->DataList()->First();
        // For 'H' these bytes are 00 00 00 07, although the sending side held 07 00 00 00. Code
        // that reads a received row must know the sender's order and the column's type from
        // elsewhere.
        EXPECT_EQ(Bytes(first->Data(), first->Data() + 4), seven);
    }
}

TEST(FetchDataBulkWire, EmptyBulkIsFourBytes) {
    FetchDataBulk bulk;
    EXPECT_EQ(encode(bulk, codec_of('H')), (Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(bulk.Reset());
    bulk.contStatus = 100;
    // The status comes first, low byte first as 100, 0, and the row count of 0 follows.
    EXPECT_EQ(encode(bulk, codec_of('L')), (Bytes{100, 0, 0, 0}));
    // Reset starts a new result: status 0 again.
    ASSERT_TRUE(bulk.Reset());
    EXPECT_EQ(bulk.contStatus, 0);
}

TEST(FetchDataBulkTrace, StatusAndRowCountAtLevelThree) {
    FetchDataBulk bulk;
    ASSERT_TRUE(bulk.Reset());
    bulk.contStatus = 100;
    {
        // The block ends this capture before the next one begins, so the lines of level three
        // cannot be found in the text of level two.
        vrex_test::TraceCapture trace("P3");
        encode(bulk, codec_of('H'));
        EXPECT_TRUE(trace.contains("fetchDataBulk.PutElement()")) << trace.text();
        EXPECT_TRUE(trace.contains(" contStatus = 100")) << trace.text();
        EXPECT_TRUE(trace.contains(" numRows = 0")) << trace.text();
    }
    vrex_test::TraceCapture trace("P2");
    encode(bulk, codec_of('H'));
    EXPECT_TRUE(trace.contains("fetchDataBulk.PutElement()"));
    EXPECT_FALSE(trace.contains("contStatus"));
}

TEST(ParameterDataSetWire, TwoParametersFromAHighByteFirstClient) {
    const Bytes timestamp =
        ByteWriter(ByteOrder::Big).u16(1999).u16(12).u16(31).u16(23).u16(59).u16(58).u32(500).bytes();
    const Bytes bigint = ByteWriter(ByteOrder::Big).u16(0).u16(0).u16(1).u16(0x2345).u16(1).bytes();
    ByteWriter w(ByteOrder::Big);
    // The count of 2 is followed by the parameters with no padding: 2 + (9 + 16) + (9 + 10) = 46
    // bytes.
    w.u16(2);
    w.u16(1).i16(11).u8(0).u32(16).raw(timestamp);
    w.u16(2).i16(-5).u8(0).u32(10).raw(bigint);
    ParameterDataSet set;
    size_t used = 0;
    // The number of bytes used shows that decoding stops exactly at the end of the last parameter,
    // where whatever follows in a message would begin.
    ASSERT_TRUE(decode(set, w.bytes(), codec_of('H'), &used));
    EXPECT_EQ(used, w.size());
    ASSERT_EQ(set.List()->ListSize(), 2u);
    ParameterData* ts = set.List()->First();
    EXPECT_EQ(ts->SqlType(), 11);
    EXPECT_EQ(
        Bytes(ts->Data(), ts->Data() + 16),
        ByteWriter(ByteOrder::Little).u16(1999).u16(12).u16(31).u16(23).u16(59).u16(58).u32(500).bytes());
    // Next takes no argument: the list keeps the position itself, and it goes on from the call to
    // First above.
    ParameterData* big = set.List()->Next();
    EXPECT_EQ(big->Number(), 2);
    EXPECT_EQ(Bytes(big->Data(), big->Data() + 10),
              ByteWriter(ByteOrder::Little).u16(0).u16(0).u16(1).u16(0x2345).u16(1).bytes());
    // Conversion swaps bytes in place of each other and adds none, so the size after decoding is
    // still 46.
    EXPECT_EQ(set.ElementSize(), w.size());
    // The values are held low byte first by now, so sending them to the same client must swap
    // every field back.
    EXPECT_EQ(encode(set, codec_of('H')), w.bytes());
    ParameterDataSet empty;
    EXPECT_EQ(encode(empty, codec_of('H')), (Bytes{0, 0}));
}

TEST(ResultSetDescriptionWire, TwoColumnsWithOwnerAndTable) {
    for (char order : {'H', 'L'}) {
        auto list = std::make_unique<ResultElementDescriptorList>();
        auto a = std::make_unique<ResultElementDescriptor>();
        // After the column name come length and nullability, then the owner, the precision and,
        // behind the table name, the SQL type and the updatable flag. Length 4 and precision 10
        // differ, so exchanging the two would show in the bytes.
        ASSERT_TRUE(a->Set("ORDER-NO", 4, 0, "SALES", 10, 0, "ORDERS", 4, true));
        auto b = std::make_unique<ResultElementDescriptor>();
        ASSERT_TRUE(b->Set("NOTE", 40, 1, "SALES", 40, 0, "ORDERS", 12, false));
        list->Append(std::move(a));
        list->Append(std::move(b));
        ResultSetDescription rsd;
        // The description takes over the list, and list is null from here on. The descriptors are
        // reached through rsd.
        rsd.SetList(std::move(list));
        ByteWriter w(order_of(order));
        w.u16(2);
        column_description(w, "ORDER-NO", 4, 0, "SALES", 10, 0, "ORDERS", 4, 1);
        column_description(w, "NOTE", 40, 1, "SALES", 40, 0, "ORDERS", 12, 0);
        // The size is asked for before anything is encoded, so it has to be worked out from the
        // names and fixed fields alone and still match the bytes.
        EXPECT_EQ(rsd.ElementSize(), w.size());
        EXPECT_EQ(encode(rsd, codec_of(order)), w.bytes()) << order;

        ResultSetDescription back;
        ASSERT_TRUE(decode(back, w.bytes(), codec_of(order)));
        ASSERT_EQ(back.List()->ListSize(), 2u);
        ResultElementDescriptor* first = back.List()->First();
        EXPECT_TRUE(first->columnName == "ORDER-NO");
        EXPECT_TRUE(first->tableOwner == "SALES");
        EXPECT_TRUE(first->tableName == "ORDERS");
        EXPECT_EQ(first->precision, 10u);
        EXPECT_TRUE(first->updatable);
        ResultElementDescriptor* second = back.List()->Next();
        EXPECT_EQ(second->length, 40u);
        EXPECT_EQ(second->nullability, 1);
        EXPECT_EQ(second->sqlType, 12);
        EXPECT_FALSE(second->updatable);
    }
    ResultSetDescription none;
    EXPECT_EQ(encode(none, codec_of('H')), (Bytes{0, 0}));
}

TEST(ResultSetDescriptionWire, NamesOfARoman8ClientAreTranslated) {
    auto list = std::make_unique<ResultElementDescriptorList>();
    auto a = std::make_unique<ResultElementDescriptor>();
    // The name is the single byte 0xA3, which goes out as 0xBB with its length of 1 unchanged. The
    // empty owner and table are sent as a 16-bit length of 0 with no characters.
    ASSERT_TRUE(a->Set("\xA3", 1, 0, "", 1, 0, "", 1, false));
    list->Append(std::move(a));
    ResultSetDescription rsd;
    rsd.SetList(std::move(list));
    const Bytes wire = ByteWriter(ByteOrder::Little)
                           .u16(1)
                           .u16(1)
                           .u8(0xBB)
                           .u32(1)
                           .i16(0)
                           .u16(0)
                           .u32(1)
                           .i16(0)
                           .u16(0)
                           .i16(1)
                           .i16(0)
                           .bytes();
    EXPECT_EQ(encode(rsd, roman8_codec('L')), wire);
}

TEST(NativeLengthValuesWire, ThirteenNumbers) {
    const int16_t values[13] = {8, 1, 6, 10, 8, 8, 4, 10, 4, 2, 6, 16, 1};
    for (char order : {'H', 'L'}) {
        NativeLengthValuesElement n;
        std::copy(values, values + 13, n.values);
        ByteWriter w(order_of(order));
        for (int16_t v : values)
            w.i16(v);
        // Thirteen numbers of 2 bytes give 26: no count is sent ahead of them, so both sides must
        // agree on thirteen.
        EXPECT_EQ(n.ElementSize(), 26u);
        EXPECT_EQ(encode(n, codec_of(order)), w.bytes());
        NativeLengthValuesElement back;
        ASSERT_TRUE(decode(back, w.bytes(), codec_of(order)));
        EXPECT_TRUE(std::equal(values, values + 13, back.values));
    }
}

} // namespace
