// A bulk whose rows were copied straight into their wire form sends exactly the bytes that the
// same rows encoded value by value send, for every client; the rows built from it on demand are
// copies that follow the image when it grows, also while it is still being filled; a traced reply,
// fewer valid rows or a type without a conversion go value by value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "server/proto/element_sets.h"
#include "support/trace_capture.h"
#include "wire_helpers.h"

namespace {

using namespace server_test;

struct Value {
    int32_t type;
    Bytes bytes;
    bool null = false;
};
using Row = std::vector<Value>;

// Appends rows.size() rows of empty values to bulk.
void add_rows(FetchDataBulk& bulk, const std::vector<Row>& rows) {
    ASSERT_TRUE(bulk.Reset());
    for (const Row& row : rows) {
        auto set = std::make_unique<FetchDataSet>();
        ASSERT_TRUE(set->Reset());
        for (size_t c = 0; c < row.size(); ++c)
            set->DataList()->Append(std::make_unique<FetchData>());
        set->SetValidData(static_cast<uint16_t>(row.size()));
        bulk.DataSetList()->Append(std::move(set));
    }
    bulk.SetValidDataSet(static_cast<uint16_t>(rows.size()));
}

// The rows copied into each value's own buffer.
void fill_by_copies(FetchDataBulk& bulk, const std::vector<Row>& rows) {
    add_rows(bulk, rows);
    FetchDataSet* set = bulk.DataSetList()->First();
    for (const Row& row : rows) {
        FetchData* d = set->DataList()->First();
        for (size_t c = 0; c < row.size(); ++c, d = set->DataList()->Next())
            ASSERT_TRUE(d->SetData(static_cast<uint16_t>(c + 1), row[c].bytes.data(),
                                   static_cast<uint32_t>(row[c].bytes.size()), row[c].null, row[c].type));
        set = bulk.DataSetList()->Next();
    }
}

// Copies the values of one row into the bulk's wire image.
void image_row(FetchDataBulk& bulk, const Row& row) {
    ASSERT_TRUE(bulk.ImageRow(static_cast<uint16_t>(row.size())));
    for (size_t c = 0; c < row.size(); ++c)
        ASSERT_TRUE(bulk.ImageValue(static_cast<uint16_t>(c + 1), row[c].bytes.data(),
                                    static_cast<uint32_t>(row[c].bytes.size()), row[c].null, row[c].type));
}

// The rows copied into the bulk's wire image (a bulk used before keeps its list and image).
void fill_by_image(FetchDataBulk& bulk, const std::vector<Row>& rows) {
    if (!bulk.DataSetList()) {
        ASSERT_TRUE(bulk.Reset());
    }
    bulk.StartImage();
    for (const Row& row : rows)
        image_row(bulk, row);
}

// The bulk's valid rows are rows, and every value equals the row's and is a copy.
void expect_values(FetchDataBulk& bulk, const std::vector<Row>& rows) {
    ASSERT_EQ(bulk.ValidDataSet(), rows.size());
    FetchDataSet* set = bulk.DataSetList()->First();
    for (size_t r = 0; r < rows.size(); ++r, set = bulk.DataSetList()->Next()) {
        ASSERT_EQ(set->ValidData(), rows[r].size());
        FetchData* d = set->DataList()->First();
        for (size_t c = 0; c < rows[r].size(); ++c, d = set->DataList()->Next()) {
            const Value& v = rows[r][c];
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c + 1));
            EXPECT_EQ(d->Column(), c + 1);
            EXPECT_EQ(d->IsNull(), v.null);
            EXPECT_EQ(d->SqlType(), v.type);
            const Bytes want = v.null ? Bytes{} : v.bytes;
            EXPECT_EQ(Bytes(d->Data(), d->Data() + d->Length()), want);
            if (!v.null) {
                EXPECT_TRUE(d->OwnsData());
            }
        }
    }
}

const std::vector<Row> kRows = {
    {{4, {0x0D, 0x0C, 0x0B, 0x0A}},
     {5, {0x02, 0x01}},
     {12, {'a', 0xE9, 'z', 0}},
     {9, {0xE7, 0x07, 12, 0, 31, 0}}},
    {{4, {1, 0, 0, 0}}, {5, {}, true}, {12, {}}, {9, {0xE8, 0x07, 1, 0, 2, 0}}},
    {{4, {0xFF, 0xFF, 0xFF, 0xFF}}, {5, {0x80, 0x00}}, {12, {0xFC, 0}}, {9, {}, true}},
};

TEST(FetchDataBulkImage, SendsTheBytesOfItsRowsToEveryClient) {
    const ClientCodec codecs[] = {codec_of('L'), codec_of('H'), roman8_codec('L'), roman8_codec('H')};
    for (uint16_t status : {0, 100}) {
        FetchDataBulk imaged, copied;
        fill_by_image(imaged, kRows);
        fill_by_copies(copied, kRows);
        imaged.contStatus = copied.contStatus = status;
        for (const ClientCodec& codec : codecs) {
            SCOPED_TRACE(std::string(1, codec.byteOrder) + (codec.outbound ? " roman-8" : ""));
            EXPECT_EQ(imaged.ElementSize(), copied.ElementSize());
            const Bytes want = encode(copied, codec);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(encode(imaged, codec), want);
        }
        expect_values(imaged, kRows);
    }
    // The plain client's bytes, written out: status, count, then each row as sent.
    FetchDataBulk one;
    fill_by_image(one, {{{4, {7, 0, 0, 0}}, {12, {}, true}}});
    EXPECT_EQ(encode(one, codec_of('L')), ByteWriter(ByteOrder::Little)
                                              .u16(0)
                                              .u16(1)
                                              .u16(2)
                                              .u16(1)
                                              .u8(0)
                                              .u32(4)
                                              .u32(7)
                                              .u16(2)
                                              .u8(1)
                                              .u32(0)
                                              .bytes());
}

TEST(FetchDataBulkImage, ValuesFollowTheImageWhenItGrows) {
    // Three rows of values too large for the first image: it grows while rows are copied, also
    // after the rows were asked for once the first was copied.
    std::vector<Row> rows;
    for (int r = 0; r < 3; ++r) {
        Row row;
        for (int c = 0; c < 3; ++c)
            row.push_back({12, Bytes(1500 + 100 * c, static_cast<uint8_t>('a' + 3 * r + c))});
        rows.push_back(row);
    }
    FetchDataBulk imaged, copied;
    fill_by_image(imaged, {rows[0]});
    FetchData* early = imaged.DataSetList()->First()->DataList()->First();
    image_row(imaged, rows[1]);
    image_row(imaged, rows[2]);
    EXPECT_EQ(Bytes(early->Data(), early->Data() + early->Length()), rows[0][0].bytes);
    fill_by_copies(copied, rows);
    expect_values(imaged, rows);
    EXPECT_EQ(encode(imaged, codec_of('L')), encode(copied, codec_of('L')));
    // The next bulk reuses the grown image and the rows; fewer, shorter rows.
    const std::vector<Row> next = {{{12, {'x', 0}}, {4, {9, 0, 0, 0}}, {12, {}, true}}};
    fill_by_image(imaged, next);
    fill_by_copies(copied, next);
    expect_values(imaged, next);
    EXPECT_EQ(encode(imaged, codec_of('H')), encode(copied, codec_of('H')));
    EXPECT_EQ(encode(imaged, codec_of('L')), encode(copied, codec_of('L')));
}

TEST(FetchDataBulkImage, FewerValidRowsThanImagedAreEncodedFromTheRows) {
    FetchDataBulk imaged, copied;
    fill_by_image(imaged, kRows);
    fill_by_copies(copied, kRows);
    imaged.SetValidDataSet(1);
    copied.SetValidDataSet(1);
    EXPECT_EQ(imaged.ElementSize(), copied.ElementSize());
    EXPECT_EQ(encode(imaged, codec_of('L')), encode(copied, codec_of('L')));
    EXPECT_EQ(encode(imaged, codec_of('L')).size(), 4u + 2 + 4 * 7 + 4 + 2 + 4 + 6);
    // A new image holds only its own rows, whatever the list held before.
    fill_by_image(imaged, {kRows[2]});
    FetchDataBulk last;
    fill_by_copies(last, {kRows[2]});
    EXPECT_EQ(encode(imaged, codec_of('L')), encode(last, codec_of('L')));
    expect_values(imaged, {kRows[2]});
}

TEST(FetchDataBulkImage, ATypeWithoutAConversionIsABrokenInvariantInAnyRow) {
    // Column 2 is known in the first rows: its type changes in the last.
    std::vector<Row> rows = {{{4, {1, 0, 0, 0}}, {5, {1, 0}}}, {{4, {2, 0, 0, 0}}, {5, {2, 0}}}};
    rows.push_back({{4, {3, 0, 0, 0}}, {2, {3, 0}}}); // NUMERIC never reaches the wire
    FetchDataBulk imaged;
    fill_by_image(imaged, rows);
    EXPECT_DEATH(encode(imaged, codec_of('L')), "FetchData::ConvertDataPut");
    // An empty value of such a type has nothing to convert.
    rows.back()[1].bytes.clear();
    fill_by_image(imaged, rows);
    FetchDataBulk copied;
    fill_by_copies(copied, rows);
    EXPECT_EQ(encode(imaged, codec_of('L')), encode(copied, codec_of('L')));
}

TEST(FetchDataBulkImage, ATracedReplyTracesEveryValue) {
    FetchDataBulk imaged, copied;
    fill_by_image(imaged, kRows);
    fill_by_copies(copied, kRows);
    const Bytes want = encode(copied, codec_of('L'));
    vrex_test::TraceCapture trace("P2");
    EXPECT_EQ(encode(imaged, codec_of('L')), want);
    EXPECT_TRUE(trace.contains("column=3, nullFlag=0, length=4")) << trace.text();
    EXPECT_TRUE(trace.contains("column=4, nullFlag=1, length=0")) << trace.text();
}

} // namespace
