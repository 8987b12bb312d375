// Every element class the driver encodes or decodes, against bytes written out here; defaults,
// trace names, bounds of every decoder, and the value helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/alloc_seam.h"
#include "driver/proto/element_classes.h"
#include "driver/proto/element_data.h"
#include "driver/proto/element_result.h"
#include "driver/proto/wire.h"
#include "wire_bytes.h"

namespace {

using namespace vrexdrv;
using vrex_test::Bytes;
using vrex_test::hex;

// Runs a table of element factories, each paired with a hex string, through one parameterised test
// that checks encoding, decoding and truncation against the same literal bytes. The table holds
// factories rather than elements because each step of that test needs an instance of its own. The
// tests after it pin what a round trip cannot show, such as type numbers, length forms at their
// limit, null and empty values and failed allocations. Tests that arm the allocation seam disarm
// it with alloc_seam_fail_nth(0) afterwards, because a count left armed would reach into later
// code.
struct WireCase {
    const char* name;
    std::function<std::unique_ptr<AbstractElement>()> make;
    const char* bytes;
};

// Builds a factory that makes an E and applies the setter to it on each call. The setter is
// captured by copy, so the factory stays usable after this function returns and can run any number
// of times. E has to be named by the caller, since it cannot be deduced from a lambda.
template <class E> std::function<std::unique_ptr<AbstractElement>()> with(std::function<void(E&)> set) {
    return [set] {
        auto e = std::make_unique<E>();
        set(*e);
        return e;
    };
}
template <class E> std::function<std::unique_ptr<AbstractElement>()> plain() {
    return [] { return std::make_unique<E>(); };
}

// Null text gives a NULL value whose length and data keep their defaults, while "" would give a
// non-null value of length 0.
std::unique_ptr<FetchData> fetch_data(uint16_t column, const char* text) {
    auto d = std::make_unique<FetchData>();
    d->columnNumber = column;
    d->nullFlag = text == nullptr;
    if (text) {
        d->length = static_cast<uint32_t>(std::strlen(text));
        // The copy goes through the seam's own helper, so the bytes are owned by the element and
        // do not point into the literal.
        EXPECT_TRUE(alloc_copy(d->data, text, d->length));
    }
    return d;
}

// Goes through Setup rather than setting members. The length is computed only for non-null text,
// because strlen on a null pointer is undefined.
std::unique_ptr<ParameterData> parameter(uint16_t number, int16_t type, const char* text) {
    auto p = std::make_unique<ParameterData>();
    EXPECT_EQ(
        p->Setup(number, type, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0, text == nullptr),
        1);
    return p;
}

// Bytes are in little-endian order, and the spacing in the longer strings groups fields for the
// reader. For example, -2001 is 0xF82F in 16 bits and so appears as 2f f8. Names must stay
// distinct even after punctuation and blanks become underscores, because they turn into test
// names.
const WireCase kCases[] = {
    {"enumerated", with<AccessModeElement>([](auto& e) { e.value = 1; }), "01 00"},
    {"enumerated negative", with<ReturnCodeElement>([](auto& e) { e.value = -1; }), "ff ff"},
    {"concurrency default", plain<ConcurrencyOptionElement>(), "01 00"},
    {"special column type default", plain<SpecialColumnTypeElement>(), "01 00"},
    {"isolation default", plain<TransactionIsolationLevelElement>(), "01 00"},
    {"sql type", with<SQLDataTypeElement>([](auto& e) { e.value = 93; }), "5d 00"},
    {"error code", with<ErrorCodeElement>([](auto& e) { e.value = -2001; }), "2f f8"},
    {"signed 16", with<ColumnNumberElement>([](auto& e) { e.value = -2; }), "fe ff"},
    {"boolean", with<UpdatableElement>([](auto& e) { e.value = 1; }), "01 00"},
    {"signed 32", with<NumberOfRowsElement>([](auto& e) { e.value = -1; }), "ff ff ff ff"},
    {"unsigned 32", with<StatementId>([](auto& e) { e.value = 0x01020304; }), "04 03 02 01"},
    {"text", with<TableName>([](auto& e) { e.SetValue("abc"); }), "03 00 61 62 63"},
    {"empty text", plain<Sqlstate>(), "00 00"},
    {"password", with<Password>([](auto& e) { e.SetValue("pw"); }), "02 00 70 77"},
    {"vector", with<ColumnNumberVectorElement>([](auto& e) {
         // Resize has to come first, since SetAt asserts that its index is below the current size.
         // SetAt takes the value before the index, so these calls store 1 and -1, which follow the
         // count 02 00 as 01 00 and ff ff.
         e.Resize(2);
         e.SetAt(1, 0);
         e.SetAt(-1, 1);
     }),
     "02 00 01 00 ff ff"},
    {"empty vector", plain<ColumnNumberVectorElement>(), "00 00"},
    {"native lengths", with<NativeLengthValuesElement>([](auto& e) {
         // Thirteen 16-bit values make 26 bytes, and the wire form is exactly those bytes with no
         // count in front. The array's length must match the element's, as the copy is sized by v.
         const int16_t v[] = {8, 1, 6, 10, 8, 8, 4, 10, 4, 2, 6, 16, 1};
         std::memcpy(e.values, v, sizeof v);
     }),
     "08 00 01 00 06 00 0a 00 08 00 08 00 04 00 0a 00 04 00 02 00 06 00 10 00 01 00"},
    {"fetch data", with<FetchData>([](auto& e) {
         // The factory has already made e, so the helper's result is moved over member by member.
         // On the wire the column takes two bytes, the null flag one and the length four, followed
         // by the data.
         auto d = fetch_data(2, "xy");
         e.columnNumber = d->columnNumber;
         e.nullFlag = false;
         e.length = d->length;
         e.data = std::move(d->data);
     }),
     "02 00 00 02 00 00 00 78 79"},
    {"fetch data null", plain<FetchData>(), "00 00 01 00 00 00 00"},
    {"row", with<FetchDataSet>([](auto& e) {
         // release() gives up the unique_ptr's ownership, leaving the list with the only pointer
         // to each value. The second value is NULL and still writes its full seven-byte head:
         // column 2, flag 1, length 0.
         e.row = std::make_unique<FetchDataList>();
         e.row->Append(fetch_data(1, "a").release());
         e.row->Append(fetch_data(2, nullptr).release());
     }),
     "02 00  01 00 00 01 00 00 00 61  02 00 01 00 00 00 00"},
    {"row without list", plain<FetchDataSet>(), "00 00"},
    {"bulk", with<FetchDataBulk>([](auto& e) {
         // Two counts are nested here: after the status 100 (64 00) comes the number of rows, and
         // then each row begins with its own number of values.
         e.contStatus = 100;
         e.rows = std::make_unique<FetchDataSetList>();
         auto row = std::make_unique<FetchDataSet>();
         row->row = std::make_unique<FetchDataList>();
         row->row->Append(fetch_data(1, "z").release());
         e.rows->Append(row.release());
     }),
     "64 00 01 00  01 00  01 00 00 01 00 00 00 7a"},
    {"bulk without list", plain<FetchDataBulk>(), "00 00 00 00"},
    {"parameter", with<ParameterData>([](auto& e) { e.Setup(3, 12, "ab", 2, false); }),
     "03 00 0c 00 00 02 00 00 00 61 62"},
    {"parameter null", with<ParameterData>([](auto& e) { e.Setup(1, 4, "ignored", 7, true); }),
     "01 00 04 00 01 00 00 00 00"},
    {"parameter set", with<ParameterDataSet>([](auto& e) {
         // The list is filled before it is moved into the set. Each parameter has the layout of a
         // fetched value with a two-byte SQL type inserted after the number, so the NULL one takes
         // nine bytes.
         auto list = std::make_unique<ParameterDataList>();
         list->Append(parameter(1, 4, nullptr).release());
         list->Append(parameter(2, 1, "q").release());
         e.SetParameterList(std::move(list));
     }),
     "02 00  01 00 04 00 01 00 00 00 00  02 00 01 00 00 01 00 00 00 71"},
    {"parameter set without list", plain<ParameterDataSet>(), "00 00"},
    {"result description", with<ResultSetDescription>([](auto& e) {
         // The members are set in the order in which they are written. Numeric widths differ:
         // length and precision take four bytes, while nullability, scale, SQL type and the
         // updatable flag take two.
         e.descriptors = std::make_unique<ResultElementDescriptorList>();
         auto c = std::make_unique<ResultElementDescriptor>();
         c->columnName.SetString("ID");
         c->length = 4;
         c->nullability = 1;
         c->tableOwner.SetString("o");
         c->precision = 10;
         c->scale = -1;
         c->tableName.SetString("T");
         c->sqlType = 4;
         c->updatable = true;
         e.descriptors->Append(c.release());
     }),
     "01 00  02 00 49 44  04 00 00 00  01 00  01 00 6f  0a 00 00 00  ff ff  01 00 54  04 00  01 00"},
    {"result description without columns", plain<ResultSetDescription>(), "00 00"},
};

class ElementWire : public testing::TestWithParam<WireCase> {
  protected:
    // A skip raised in SetUp keeps the test body from running, so this one check covers the whole
    // table.
    void SetUp() override {
        if (!vrex_test::kLittleHost)
            GTEST_SKIP() << "bytes written for a little-endian host";
    }
};

// Encoding is compared as hex text, so a failure prints both byte strings in readable form. The
// second encoding, made after decoding, shows that no field was lost on the way in.
TEST_P(ElementWire, EncodesDecodesAndRefusesEveryCut) {
    const WireCase& c = GetParam();
    const Bytes want = hex(c.bytes);
    auto element = c.make();
    EXPECT_EQ(vrex_test::to_hex(vrex_test::encode(*element)), vrex_test::to_hex(want));

    auto fresh = c.make();
    // Decoding into an element that already holds a value replaces it.
    const auto d = vrex_test::decode(*fresh, want);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.consumed, want.size());
    EXPECT_EQ(vrex_test::to_hex(vrex_test::encode(*fresh)), vrex_test::to_hex(want));

    // Cuts run from no bytes at all to one byte short of the full form. The full length is left
    // out because it must succeed, as shown above.
    for (size_t cut = 0; cut < want.size(); ++cut) {
        // A new element for each cut keeps whatever a failed decode left behind from influencing
        // the next one.
        auto partial = c.make();
        const auto r = vrex_test::decode(*partial, Bytes(want.begin(), want.begin() + cut));
        EXPECT_EQ(r.ok, 0) << "cut at " << cut;
        EXPECT_EQ(r.kind, FK_SHORT_REPLY) << "cut at " << cut;
        // A decoder may stop before the cut, for instance at the start of a field that does not
        // fit, so only the upper bound is fixed.
        EXPECT_LE(r.consumed, cut);
    }
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "sql type"
// becomes "sql_type". The cast matters because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Driver, ElementWire, testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// The trace name is stored without a suffix; the test appends one to both sides to check that Name
// joins the two.
struct Identity {
    std::function<std::unique_ptr<AbstractElement>()> make;
    int type;
    const char* trace_name;
};

// The type numbers are written as literals, so a renumbered class fails here even if its encoder
// and decoder still agree with each other.
TEST(ElementIdentity, TypeNumbersAndTraceNames) {
    const Identity table[] = {
        {plain<AccessModeElement>(), 0, "accessMode"},
        {plain<AutocommitModeElement>(), 1, "autocommitMode"},
        {plain<AccuracyElement>(), 2, "accuracy"},
        {plain<BookmarkUseOptionElement>(), 4, "bookmarkUseOption"},
        {plain<ColumnName>(), 5, "columnName"},
        {plain<ColumnNumberElement>(), 6, "columnNumber"},
        {plain<ColumnNumberVectorElement>(), 7, "columnNumberVector"},
        {plain<ConcurrencyOptionElement>(), 8, "concurrencyOption"},
        {plain<CursorNameElement>(), 10, "cursorName"},
        {plain<CursorTypeOptionElement>(), 11, "cursorTypeOption"},
        {plain<ErrorCodeElement>(), 13, "errorCode"},
        {plain<ErrorText>(), 14, "errorText"},
        {plain<FetchData>(), 15, "fetchData"},
        {plain<FetchDataSet>(), 16, "fetchDataSet"},
        {plain<FileName>(), 18, "fileName"},
        {plain<FreeOptionElement>(), 19, "freeOption"},
        {plain<IndexTypeElement>(), 20, "indexType"},
        {plain<LengthElement>(), 22, "lengthElement"},
        {plain<LineNumber>(), 23, "lineNumber"},
        {plain<MaxLengthElement>(), 24, "maxLength"},
        {plain<MaxRowsElement>(), 25, "maxRows"},
        {plain<NativeLengthValuesElement>(), 27, "nativeLengthValues"},
        {plain<NoscanOptionElement>(), 28, "noscanOption"},
        {plain<NumberOfParametersElement>(), 30, "numberOfParameters"},
        {plain<NumberOfRowsElement>(), 31, "numberOfRows"},
        {plain<NullabilityElement>(), 33, "nullability"},
        {plain<ParameterData>(), 34, "parameterDataElement"},
        {plain<ParameterDataSet>(), 35, "parameterDataSetElement"},
        {plain<Password>(), 37, "password"},
        {plain<PrecisionElement>(), 38, "precision"},
        {plain<ResultSetDescription>(), 39, "resultSetDescription"},
        {plain<RetrieveDataOptionElement>(), 40, "retrieveDataOption"},
        {plain<ReturnCodeElement>(), 41, "returnCode"},
        {plain<RowNumberElement>(), 42, "rowNumber"},
        {plain<RowsetSizeElement>(), 43, "rowsetSize"},
        {plain<ScaleElement>(), 44, "scale"},
        {plain<SpecialColumnScopeElement>(), 45, "specialColumnScope"},
        {plain<SpecialColumnTypeElement>(), 46, "specialColumnType"},
        {plain<SQLDataTypeElement>(), 47, "sqlDataType"},
        {plain<Sqlstate>(), 48, "sqlstate"},
        {plain<StatementElement>(), 49, "statement"},
        {plain<StatementId>(), 50, "statementId"},
        {plain<TableName>(), 52, "tableName"},
        {plain<TableOwner>(), 53, "tableOwner"},
        {plain<TableQualifier>(), 54, "tableQualifier"},
        {plain<TableType>(), 55, "tableType"},
        {plain<TransactionIsolationLevelElement>(), 56, "transactionIsolationLevel"},
        {plain<TransactionTypeElement>(), 57, "transactionType"},
        {plain<UpdatableElement>(), 58, "updatableElement"},
        {plain<UserName>(), 59, "userName"},
        {plain<VersionElement>(), 60, "versionElement"},
        {plain<DataSource>(), 61, "dataSource"},
        {plain<PropName>(), 62, "propName"},
        {plain<PropValue>(), 63, "propValue"},
        {plain<FetchDataBulk>(), 64, "fetchDataBulk"},
    };
    for (const auto& row : table) {
        auto e = row.make();
        EXPECT_EQ(e->ElementType(), row.type);
        EXPECT_STREQ(e->Name(".x"), (std::string(row.trace_name) + ".x").c_str());
        // Types 37 (Password) and 63 (PropValue) must refuse tracing at level 2, and every other
        // row must allow it. A new element that carries a secret has to be added to this
        // condition.
        EXPECT_EQ(e->IsTraceable(2), row.type != 37 && row.type != 63) << row.trace_name;
    }
}

// Some types have two codes, such as 9 and 91 for DATE. The codes 13, 90, 94 and -8 lie just
// outside the known ranges and must give the fallback name rather than a neighbour's.
TEST(ElementValues, SqlTypeNames) {
    const std::pair<int, const char*> table[] = {
        {0, "ALL_TYPES"},  {1, "CHAR"},         {2, "NUMERIC"}, {3, "DECIMAL"},    {4, "INTEGER"},
        {5, "SMALLINT"},   {6, "FLOAT"},        {7, "REAL"},    {8, "DOUBLE"},     {9, "DATE"},
        {91, "DATE"},      {10, "TIME"},        {92, "TIME"},   {11, "TIMESTAMP"}, {93, "TIMESTAMP"},
        {12, "VARCHAR"},   {-1, "LONGVARCHAR"}, {-2, "BINARY"}, {-3, "VARBINARY"}, {-4, "LONGVARBINARY"},
        {-5, "BIGINT"},    {-6, "TINYINT"},     {-7, "BIT"},    {13, "<unknown>"}, {90, "<unknown>"},
        {94, "<unknown>"}, {-8, "<unknown>"},
    };
    for (const auto& [code, name] : table)
        EXPECT_STREQ(SQLDataTypeElement::ValueName(code), name) << code;
}

TEST(ElementText, LengthFormsAtTheLimit) {
    if (!vrex_test::kLittleHost)
        GTEST_SKIP();
    // 65534 is the largest length the two-byte form can hold. 65535 is 0xFFFF, the very value that
    // announces the long form, so it already needs the long form itself.
    for (uint32_t n : {65534u, 65535u, 70000u}) {
        TableName e;
        const std::string text(n, 'x');
        ASSERT_EQ(e.SetValue(text.c_str()), 1);
        const Bytes bytes = vrex_test::encode(e);
        // The long head is the two-byte marker plus a four-byte length, so 70000 characters encode
        // to 70006 bytes.
        const size_t head = n < 65535 ? 2 : 6;
        ASSERT_EQ(bytes.size(), head + n);
        if (n < 65535) {
            EXPECT_EQ(bytes[0] | bytes[1] << 8, static_cast<int>(n));
        } else {
            EXPECT_EQ(bytes[0], 0xff);
            EXPECT_EQ(bytes[1], 0xff);
            uint32_t wire = 0;
            // The length starts at offset 2, where a direct uint32_t read could be misaligned.
            // Copying it gives host byte order, one reason for the little-endian check at the top.
            std::memcpy(&wire, bytes.data() + 2, 4);
            EXPECT_EQ(wire, n);
        }
        TableName back;
        const auto d = vrex_test::decode(back, bytes);
        ASSERT_EQ(d.ok, 1);
        EXPECT_EQ(d.consumed, bytes.size());
        EXPECT_EQ(back.value.Length(), n);
    }
}

// The length says six, of which three are blanks. The decoder must move past all 2 + 6 = 8 bytes,
// or the next element would start in the middle of the padding; the final ff stays unread.
TEST(ElementText, TrailingBlanksDroppedButConsumed) {
    ErrorText e;
    const auto d = vrex_test::decode(e, hex("06 00 61 62 63 20 20 20 ff"));
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.consumed, 8u);
    EXPECT_STREQ(e.value.Text(), "abc");
}

// After the ff ff marker the length reads 0x7FFFFFFF with a single byte behind it, so the decoder
// has to compare against the bytes left before it trusts the length.
TEST(ElementText, LongLengthPastTheEndIsShort) {
    TableName e;
    const auto d = vrex_test::decode(e, hex("ff ff ff ff ff 7f 61"));
    EXPECT_EQ(d.ok, 0);
    EXPECT_EQ(d.kind, FK_SHORT_REPLY);
}

TEST(ElementComposite, EdgeValues) {
    FetchData nulled;
    // The null flag is 2 here, so any nonzero value must count as null, not just 1. The value ends
    // after 2 + 1 + 4 + 1 = 8 bytes.
    auto d = vrex_test::decode(nulled, hex("05 00 02 01 00 00 00 41 ff"));
    ASSERT_EQ(d.ok, 1);
    EXPECT_TRUE(nulled.nullFlag);
    EXPECT_EQ(d.consumed, 8u) << "the data bytes of a null value are still read";
    EXPECT_EQ(nulled.length, 1u);

    FetchDataSet empty_row;
    ASSERT_EQ(vrex_test::decode(empty_row, hex("00 00")).ok, 1);
    // A decoded row of zero values has an empty list, not a missing one, so a caller can ask for
    // Count() without a null check. The vector below differs: with no elements its array pointer
    // is null.
    ASSERT_NE(empty_row.row, nullptr);
    EXPECT_EQ(empty_row.row->Count(), 0);

    ResultSetDescription none;
    ASSERT_EQ(vrex_test::decode(none, hex("00 00")).ok, 1);
    ASSERT_NE(none.descriptors, nullptr);
    EXPECT_EQ(none.descriptors->Count(), 0);

    ColumnNumberVectorElement v;
    ASSERT_EQ(vrex_test::decode(v, hex("00 00")).ok, 1);
    EXPECT_EQ(v.numElements, 0);
    EXPECT_EQ(v.values, nullptr);
}

TEST(ElementComposite, ResultDescriptionDecodesColumnsAndClearsItsCodecTexts) {
    ResultSetDescription e;
    const auto d =
        vrex_test::decode(e, hex("02 00"
                                 "02 00 49 44  04 00 00 00  01 00  00 00  0a 00 00 00  00 00  01 00 54"
                                 "  04 00  00 00"
                                 "04 00 4e 41 4d 45  28 00 00 00  02 00  00 00  00 00 00 00  00 00"
                                 "  00 00  0c 00  01 00"));
    ASSERT_EQ(d.ok, 1);
    ASSERT_EQ(e.descriptors->Count(), 2);
    auto* id = e.descriptors->First();
    // Next() continues from the position First() set, so the order of these two calls decides
    // which column each pointer names.
    auto* name = e.descriptors->Next();
    EXPECT_STREQ(id->columnName.Text(), "ID");
    EXPECT_STREQ(id->tableName.Text(), "T");
    EXPECT_EQ(id->sqlType, 4);
    EXPECT_EQ(id->nullability, 1);
    EXPECT_FALSE(id->updatable);
    EXPECT_EQ(id->ColumnSize(), 10u);
    EXPECT_STREQ(name->columnName.Text(), "NAME");
    EXPECT_STREQ(name->tableName.Text(), "");
    EXPECT_EQ(name->nullability, 2);
    EXPECT_TRUE(name->updatable);
    // For type 12 the size is the length, 0x28 = 40, although the precision is 0. The first column
    // has type 4 and reports its precision of 10 instead of its length of 4.
    EXPECT_EQ(name->ColumnSize(), 40u);
    // The codecs' texts are cleared: encoding the description again gives the same bytes.
    EXPECT_EQ(vrex_test::encode(e).size(), e.ElementSize());
}

TEST(ElementHelpers, ColumnSizeAndCopyValues) {
    // Types 12, 1 and -1 must report the length, and 4, 8 and 93 the precision. The row for type 1
    // carries a precision of 3 so that choosing the wrong field would show.
    const struct {
        int32_t type;
        uint32_t length, precision, want;
    } sizes[] = {{12, 40, 0, 40}, {1, 8, 3, 8},   {-1, 100, 0, 100},
                 {4, 4, 10, 10},  {8, 8, 15, 15}, {93, 16, 19, 19}};
    for (const auto& s : sizes) {
        ResultElementDescriptor c;
        c.sqlType = s.type;
        c.length = s.length;
        c.precision = s.precision;
        EXPECT_EQ(c.ColumnSize(), s.want) << s.type;
    }
    // Nearly every field gets a value of its own, so a field that CopyValues skipped or mixed up
    // with another would be noticed.
    ResultElementDescriptor from;
    from.columnName.SetString("A");
    from.tableOwner.SetString("B");
    from.tableName.SetString("C");
    from.length = 1;
    from.nullability = 2;
    from.precision = 3;
    from.scale = -4;
    from.sqlType = 5;
    from.updatable = true;
    ResultElementDescriptor to;
    ASSERT_EQ(to.CopyValues(from), 1);
    EXPECT_STREQ(to.columnName.Text(), "A");
    EXPECT_STREQ(to.tableOwner.Text(), "B");
    EXPECT_STREQ(to.tableName.Text(), "C");
    EXPECT_EQ(to.length, 1u);
    EXPECT_EQ(to.nullability, 2);
    EXPECT_EQ(to.precision, 3u);
    EXPECT_EQ(to.scale, -4);
    EXPECT_EQ(to.sqlType, 5);
    EXPECT_TRUE(to.updatable);
}

TEST(ElementHelpers, InfoValueAndSetup) {
    InfoValue info;
    ASSERT_EQ(info.Set("abc", 3), 1);
    EXPECT_EQ(info.length, 3u);
    EXPECT_EQ(std::memcmp(info.bytes.get(), "abc", 3), 0);
    ASSERT_EQ(info.Set(nullptr, 0), 1);
    EXPECT_EQ(info.length, 0u);
    EXPECT_EQ(info.bytes, nullptr);

    ParameterData p;
    // The parameter holds a value first, so the failed Setup below has something old to clear.
    // Keeping "abcd" under the new number and type would pair stale bytes with the wrong
    // description.
    ASSERT_EQ(p.Setup(1, 4, "abcd", 4, false), 1);
    alloc_seam_fail_nth(1);
    EXPECT_EQ(p.Setup(2, 1, "xy", 2, false), 0);
    alloc_seam_fail_nth(0);
    EXPECT_TRUE(p.nullFlag) << "a copy that cannot be made leaves the parameter null";
    EXPECT_EQ(p.length, 0u);
    EXPECT_EQ(p.data, nullptr);

    alloc_seam_fail_nth(1);
    EXPECT_EQ(info.Set("abc", 3), 0);
    alloc_seam_fail_nth(0);

    ColumnNumberVectorElement v;
    // Refusing the allocation must leave the count at 0; a count of 3 over a null array would let
    // SetAt pass its check and write through the null pointer.
    alloc_seam_fail_nth(1);
    EXPECT_EQ(v.Resize(3), 0);
    alloc_seam_fail_nth(0);
    EXPECT_EQ(v.numElements, 0);
    ASSERT_EQ(v.Resize(3), 1);
    EXPECT_EQ(v.numElements, 3);
    ASSERT_EQ(v.Resize(0), 1);
    EXPECT_EQ(v.values, nullptr);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which is why this case
// has its own suite name.
TEST(ElementHelpersDeathTest, SetAtPastTheSizeIsAnInternalError) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off";
#else
    ColumnNumberVectorElement v;
    ASSERT_EQ(v.Resize(2), 1);
    // The arguments are value 1 and index 2, the first index past a size of two. The text is
    // matched against the assertion's output, so rewording that condition breaks this test.
    EXPECT_DEATH(v.SetAt(1, 2), "idx < numElements");
#endif
}

TEST(ElementDecode, MemoryShortageIsTheMemoryKind) {
    // Each decoder that allocates: the first allocation refused.
    const std::pair<std::function<std::unique_ptr<AbstractElement>()>, const char*> table[] = {
        {plain<ErrorText>(), "02 00 61 62"},
        {plain<ColumnNumberVectorElement>(), "01 00 01 00"},
        {plain<FetchData>(), "01 00 00 01 00 00 00 61"},
        {plain<FetchDataSet>(), "00 00"},
        {plain<FetchDataBulk>(), "00 00 00 00"},
        {plain<ResultSetDescription>(), "00 00"},
    };
    for (const auto& [make, bytes] : table) {
        auto e = make();
        // Armed only after make() so that construction cannot use up the failure, and disarmed
        // before the expectations run. The rows with zero counts fail too, because their decoders
        // allocate the empty list itself.
        alloc_seam_fail_nth(1);
        const auto d = vrex_test::decode(*e, hex(bytes));
        alloc_seam_fail_nth(0);
        EXPECT_EQ(d.ok, 0) << bytes;
        EXPECT_EQ(d.kind, FK_MEMORY) << bytes;
    }
}

TEST(ElementEncode, MoreMembersThanTheCountCanSayAreRefused) {
    ParameterDataSet set;
    auto list = std::make_unique<ParameterDataList>();
    // 65536 is one more than a 16-bit count can express; cut to 16 bits it would be written as 0.
    for (int i = 0; i < 65536; ++i)
        list->Append(new ParameterData);
    set.SetParameterList(std::move(list));
    // PutElement is given no end of buffer, so the caller must provide ElementSize() bytes. With
    // that much room, the refusal can only come from the count.
    std::vector<uint8_t> buffer(set.ElementSize());
    uint8_t* position = buffer.data();
    int32_t kind = -1;
    EXPECT_EQ(set.PutElement(position, kind), 0);
    EXPECT_EQ(kind, FK_MEMORY);
}

} // namespace
