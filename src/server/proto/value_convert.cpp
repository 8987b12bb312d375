// Value conversion by SQL type (see value_convert.h).
#include "server/proto/value_convert.h"

#include "odbcproto/values.h"

#include <array>
#include <iterator>

namespace {

using namespace odbcproto;

enum class Kind {
    Text,   // every byte through a character table
    Number, // the whole value reversed as one number
    Fields, // fixed fields, each reversed on its own
    Bytes,  // no conversion
};

struct TypeLayout {
    int32_t type;
    Kind kind;
    uint8_t fields[7]; // widths of the fixed fields, 0 ends the list
};

constexpr TypeLayout kLayouts[] = {
    {SQLT_CHAR, Kind::Text, {}},
    {SQLT_VARCHAR, Kind::Text, {}},
    {SQLT_LONGVARCHAR, Kind::Text, {}},
    {SQLT_DECIMAL, Kind::Number, {}},
    {SQLT_INTEGER, Kind::Number, {}},
    {SQLT_SMALLINT, Kind::Number, {}},
    {SQLT_FLOAT, Kind::Number, {}},
    {SQLT_REAL, Kind::Number, {}},
    {SQLT_DOUBLE, Kind::Number, {}},
    {SQLT_DATE, Kind::Fields, {2, 2, 2}},
    {SQLT_TYPE_DATE, Kind::Fields, {2, 2, 2}},
    {SQLT_TIME, Kind::Fields, {2, 2, 2}},
    {SQLT_TYPE_TIME, Kind::Fields, {2, 2, 2}},
    {SQLT_TIMESTAMP, Kind::Fields, {2, 2, 2, 2, 2, 2, 4}},
    {SQLT_TYPE_TIMESTAMP, Kind::Fields, {2, 2, 2, 2, 2, 2, 4}},
    {SQLT_BIGINT, Kind::Fields, {2, 2, 2, 2, 2}},
    {SQLT_LONGVARBINARY, Kind::Fields, {4}},
    {SQLT_BIT, Kind::Bytes, {}},
    {SQLT_TINYINT, Kind::Bytes, {}},
};

// The codes run from -7 to 93; a direct index replaces a search, as every value sent is looked up.
constexpr int32_t kLowestType = -8;
constexpr size_t kIndexSize = 102;

constexpr std::array<int8_t, kIndexSize> make_index() {
    std::array<int8_t, kIndexSize> index{};
    for (auto& i : index)
        i = -1;
    for (size_t i = 0; i < std::size(kLayouts); ++i)
        index[static_cast<size_t>(kLayouts[i].type - kLowestType)] = static_cast<int8_t>(i);
    return index;
}

constexpr std::array<int8_t, kIndexSize> kIndex = make_index();

const TypeLayout* layout_of(int32_t type) {
    const auto at = static_cast<uint32_t>(type - kLowestType);
    if (at >= kIndexSize || kIndex[at] < 0)
        return nullptr;
    return &kLayouts[kIndex[at]];
}

uint32_t fixed_size(const TypeLayout& l) {
    uint32_t n = 0;
    for (uint8_t w : l.fields)
        n += w;
    return n;
}

// Converts the fields of the layout that lie whole within length (a longer value keeps its tail).
void convert(const TypeLayout& l, uint8_t* data, uint32_t length, const ClientCodec& codec, bool inbound) {
    // The server's own order and no character table: nothing to do (the usual client).
    const bool sameOrder = codec.byteOrder == 'L';
    switch (l.kind) {
    case Kind::Text:
        if (inbound ? codec.inbound : codec.outbound)
            inbound ? CharsetIn(data, length, codec) : CharsetOut(data, length, codec);
        return;
    case Kind::Number:
        if (!sameOrder)
            ByteOrderSwap(data, length, codec);
        return;
    case Kind::Fields: {
        if (sameOrder)
            return;
        uint32_t at = 0;
        for (uint8_t w : l.fields) {
            if (w == 0 || length - at < w)
                return;
            ByteOrderSwap(data + at, w, codec);
            at += w;
        }
        return;
    }
    case Kind::Bytes:
        return;
    }
}

} // namespace

ConvertResult ConvertValueIn(int32_t sqlType, uint8_t* data, uint32_t length, const ClientCodec& codec) {
    if (length == 0)
        return ConvertResult::Converted;
    const TypeLayout* l = layout_of(sqlType);
    if (!l)
        return ConvertResult::UnknownType;
    if (length < fixed_size(*l))
        return ConvertResult::TooShort;
    convert(*l, data, length, codec, true);
    return ConvertResult::Converted;
}

bool ConvertKnowsType(int32_t sqlType) {
    return layout_of(sqlType) != nullptr;
}

ConvertResult ConvertValueOut(int32_t sqlType, uint8_t* data, uint32_t length, const ClientCodec& codec) {
    if (length == 0)
        return ConvertResult::Converted;
    const TypeLayout* l = layout_of(sqlType);
    if (!l)
        return ConvertResult::UnknownType;
    convert(*l, data, length, codec, false);
    return ConvertResult::Converted;
}
