// Every concrete element class: its type id, its trace name on decoding and encoding, and a value
// through the wire in both byte orders, by family.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "server/proto/element_result.h"
#include "server/proto/element_sets.h"
#include "support/trace_capture.h"
#include "wire_helpers.h"

namespace {

using namespace server_test;

// Drives one table of element classes through two tests, a wire round trip and a trace check. Each
// row carries a factory, so a test can make separate objects for sending and receiving and handle
// them through AbstractElement. In between, family_value finds an element's family by its base
// class, stores a sample value in it and returns the bytes that encoding must give. Composites get
// no sample: the round trip skips them, while the trace test still encodes and decodes them as
// freshly made.
struct ClassCase {
    int id;
    const char* name;
    std::function<std::unique_ptr<AbstractElement>()> make;
};

// E is fixed by the template argument, so the lambda needs no capture, and its pointer converts to
// the base type that make returns.
template <class E> ClassCase of(int id, const char* name) {
    return {id, name, [] { return std::make_unique<E>(); }};
}

// The ids have gaps, 3 and 9 for instance, so a row's position is not its id. Names cannot be
// derived from the class either: TypeElement is traced as sqlDataType.
const ClassCase kClasses[] = {
    of<AccessModeElement>(0, "accessMode"),
    of<AutocommitModeElement>(1, "autocommitMode"),
    of<AccuracyElement>(2, "accuracy"),
    of<BookmarkUseOptionElement>(4, "bookmarkUseOption"),
    of<ColumnName>(5, "columnName"),
    of<ColumnNumberElement>(6, "columnNumber"),
    of<ColumnNumberVectorElement>(7, "columnNumberVector"),
    of<ConcurrencyValueElement>(8, "concurrencyOption"),
    of<CursorNameElement>(10, "cursorName"),
    of<CursorTypeOptionElement>(11, "cursorTypeOption"),
    of<ErrorCodeElement>(13, "errorCode"),
    of<ErrorText>(14, "errorText"),
    of<FetchData>(15, "fetchData"),
    of<FetchDataSet>(16, "fetchDataSet"),
    of<FileName>(18, "fileName"),
    of<FreeOptionElement>(19, "freeOption"),
    of<IndexTypeElement>(20, "indexType"),
    of<LengthElement>(22, "lengthElement"),
    of<LineNumber>(23, "lineNumber"),
    of<MaxLengthElement>(24, "maxLength"),
    of<MaxRowsElement>(25, "maxRows"),
    of<NativeLengthValuesElement>(27, "nativeLengthValues"),
    of<NoscanOptionElement>(28, "noscanOption"),
    of<NumberOfParametersElement>(30, "numberOfParameters"),
    of<NumberOfRowsElement>(31, "numberOfRows"),
    of<NullabilityElement>(33, "nullability"),
    of<ParameterData>(34, "parameterDataElement"),
    of<ParameterDataSet>(35, "parameterDataSetElement"),
    of<Password>(37, "password"),
    of<PrecisionElement>(38, "precision"),
    of<ResultSetDescription>(39, "resultSetDescription"),
    of<RetrieveDataOptionElement>(40, "retrieveDataOption"),
    of<ReturnCodeElement>(41, "returnCode"),
    of<RowNumberElement>(42, "rowNumber"),
    of<RowsetSizeElement>(43, "rowsetSize"),
    of<ScaleElement>(44, "scale"),
    of<SpecialColumnScopeElement>(45, "specialColumnScope"),
    of<SpecialColumnTypeElement>(46, "specialColumnType"),
    of<TypeElement>(47, "sqlDataType"),
    of<Sqlstate>(48, "sqlstate"),
    of<StatementElement>(49, "statement"),
    of<StatementId>(50, "statementId"),
    of<TableName>(52, "tableName"),
    of<TableOwner>(53, "tableOwner"),
    of<TableQualifier>(54, "tableQualifier"),
    of<TableType>(55, "tableType"),
    of<TransactionIsolationLevelElement>(56, "transactionIsolationLevel"),
    of<TransactionTypeElement>(57, "transactionType"),
    of<UpdatableElement>(58, "updatableElement"),
    of<UserName>(59, "userName"),
    of<VersionElement>(60, "versionElement"),
    of<DataSource>(61, "dataSource"),
    of<PropName>(62, "propName"),
    of<PropValue>(63, "propValue"),
    of<FetchDataBulk>(64, "fetchDataBulk"),
};

// A value of the element's family, as it goes on the wire in the given order; empty for the
// composites, which their own tests cover.
Bytes family_value(AbstractElement& e, ByteOrder order) {
    ByteWriter w(order);
    if (auto* n = dynamic_cast<EnumeratedElement*>(&e)) {
        n->value = 1;
        return w.i16(1).bytes();
    }
    if (auto* n = dynamic_cast<NumberElement<int16_t, uint16_t>*>(&e)) {
        // -300 is 0xFED4, sent as FE D4 in big-endian order and D4 FE in little-endian. The two
        // bytes differ, so a missing swap shows.
        n->value = -300;
        return w.i16(-300).bytes();
    }
    if (auto* n = dynamic_cast<NumberElement<int32_t, uint32_t>*>(&e)) {
        // Does not fit in 16 bits, so an element cut to a short would fail here.
        n->value = -70000;
        return w.i32(-70000).bytes();
    }
    if (auto* n = dynamic_cast<NumberElement<uint32_t, uint32_t>*>(&e)) {
        // Lies above the signed 32-bit range, so the top bit has to survive the trip.
        n->value = 0x80000001u;
        return w.u32(0x80000001u).bytes();
    }
    if (auto* s = dynamic_cast<MessageStringElement*>(&e)) {
        s->value = "V1";
        // A string is a 16-bit byte count and the text without a terminator, 00 02 56 31 in
        // big-endian order. Only the count depends on the byte order.
        return w.u16(2).text("V1").bytes();
    }
    if (auto* v = dynamic_cast<SignedShortIntegerVectorElement*>(&e)) {
        const int16_t numbers[] = {-1, 2};
        EXPECT_TRUE(v->Set(numbers, 2));
        // The leading count is of numbers, not bytes: two numbers go out as 00 02 FF FF 00 02 in
        // big-endian order.
        return w.u16(2).i16(-1).i16(2).bytes();
    }
    return {};
}

TEST(ElementClasses, EveryClassHasItsIdNameAndFamilyEncoding) {
    for (const auto& c : kClasses) {
        auto e = c.make();
        EXPECT_EQ(e->ElementType(), c.id) << c.name;
        EXPECT_STREQ(e->Name(""), c.name);
        for (char order : {'H', 'L'}) {
            auto sent = c.make();
            // Must come before the encode below, since this call also puts the sample value into
            // sent.
            const Bytes wire = family_value(*sent, order_of(order));
            if (wire.empty())
                continue;
            EXPECT_EQ(encode(*sent, codec_of(order)), wire) << c.name << " " << order;
            auto back = c.make();
            size_t used = 0;
            ASSERT_TRUE(decode(*back, wire, codec_of(order), &used)) << c.name;
            // The decoder has to consume exactly what was sent; a byte too many or too few would
            // shift whatever element follows in a message.
            EXPECT_EQ(used, wire.size()) << c.name;
            // Encoding the decoded element again compares its value without needing a check for
            // each family.
            EXPECT_EQ(encode(*back, codec_of(order)), wire) << c.name << " decoded value";
        }
    }
}

TEST(ElementClasses, EveryTraceableClassTracesItsNameAndOnlyThoseTwoAreSilent) {
    for (const auto& c : kClasses) {
        auto e = c.make();
        // Called only for the value it stores; the returned bytes are not needed.
        family_value(*e, ByteOrder::Big);
        // The ids of password and propValue. For these two the trace must stay empty, without even
        // the element's name.
        const bool silent = c.id == 37 || c.id == 63;
        EXPECT_EQ(e->IsTraceable(), !silent) << c.name;
        // Lives until the end of the loop pass, so the lines from encoding and from decoding end
        // up in the same text.
        vrex_test::TraceCapture trace("P2");
        const Bytes wire = encode(*e, codec_of('H'));
        auto back = c.make();
        ASSERT_TRUE(decode(*back, wire, codec_of('H'))) << c.name;
        if (silent) {
            EXPECT_EQ(trace.text(), "") << c.name;
        } else {
            EXPECT_TRUE(trace.contains(std::string(c.name) + ".PutElement()")) << c.name << "\n"
                                                                               << trace.text();
            EXPECT_TRUE(trace.contains(std::string(c.name) + ".GetElement()")) << c.name << "\n"
                                                                               << trace.text();
        }
    }
}

} // namespace
