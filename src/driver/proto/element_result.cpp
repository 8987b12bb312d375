// Result descriptions: decoding and encoding column by column through the nine member codecs.
#include "driver/proto/element_result.h"

#include <cstring>

#include "driver/base/trace.h"
#include "driver/proto/members.h"
#include "driver/proto/wire.h"
#include "odbcproto/values.h"

namespace vrexdrv {

// The numbers are copied first and the texts stop at the first failure, so a result of 0 leaves a
// partly copied descriptor that should not be used.
int ResultElementDescriptor::CopyValues(const ResultElementDescriptor& other) {
    length = other.length;
    nullability = other.nullability;
    precision = other.precision;
    scale = other.scale;
    sqlType = other.sqlType;
    updatable = other.updatable;
    return columnName.SetString(other.columnName) && tableOwner.SetString(other.tableOwner) &&
           tableName.SetString(other.tableName);
}

// A VARCHAR column with length 40 and precision 0 gives 40; a column of a type not listed here,
// with length 4 and precision 10, gives 10.
uint32_t ResultElementDescriptor::ColumnSize() const {
    switch (sqlType) {
    case odbcproto::SQLT_CHAR:
    case odbcproto::SQLT_VARCHAR:
    case odbcproto::SQLT_LONGVARCHAR:
        return length;
    default:
        return precision;
    }
}

namespace {

// The fixed part of a column on the wire: length 4, nullability 2, precision 4, scale 2, type 2,
// updatable 2.
constexpr uint32_t kFixedColumnSize = 16;

// Uses the text element's own size rule, so the total agrees with what the text codecs write.
uint32_t text_size(const String& s) {
    return MessageStringElement::SizeOf(s.Length());
}

} // namespace

// GetElement and PutElement both walk this array, so its order is the wire format. The pointers
// refer to members of this object and must not outlive it.
std::array<AbstractElement*, 9> ResultSetDescription::Codecs() {
    return {&columnName_, &length_,    &nullability_, &tableOwner_, &precision_,
            &scale_,      &tableName_, &sqlType_,     &updatable_};
}

// The nine codecs are scratch space: each column is decoded into them and then copied to a new
// descriptor, because the next column overwrites them.
int ResultSetDescription::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    if (Tracing())
        dbg_printf('P', 2, "%s", Name(".GetElement()"));
    descriptors = alloc_new<ResultElementDescriptorList>();
    if (!descriptors) {
        kind = FK_MEMORY;
        return 0;
    }
    uint16_t count = 0;
    if (!wire::Get(position, end, count, kind))
        return 0;
    const auto codecs = Codecs();
    int ok = 1;
    for (uint32_t i = 0; ok && i < count; ++i) {
        auto column = alloc_new<ResultElementDescriptor>();
        if (!column) {
            kind = FK_MEMORY;
            ok = 0;
            break;
        }
        for (AbstractElement* codec : codecs)
            if (!codec->GetElement(position, end, kind)) {
                // This break leaves only the codec loop; the test of ok after it ends the column
                // loop.
                ok = 0;
                break;
            }
        if (!ok)
            break;
        column->length = length_.value;
        column->nullability = nullability_.value;
        column->precision = precision_.value;
        column->scale = scale_.value;
        column->sqlType = sqlType_.value;
        // Any non-zero wire value counts as updatable; encoding writes it back as 1.
        column->updatable = updatable_.value != 0;
        if (!column->columnName.SetString(columnName_.value) ||
            !column->tableOwner.SetString(tableOwner_.value) ||
            !column->tableName.SetString(tableName_.value)) {
            kind = FK_MEMORY;
            ok = 0;
            break;
        }
        // A column joins the list only when complete, and the list then owns it. Columns appended
        // before a failure stay in descriptors.
        descriptors->Append(column.release());
    }
    // Reached after success and after a failed column alike, so the last texts do not linger in
    // the codecs.
    columnName_.value.Clear();
    tableOwner_.value.Clear();
    tableName_.value.Clear();
    return ok;
}

int ResultSetDescription::PutElement(uint8_t*& position, int32_t& kind) {
    if (Tracing())
        dbg_printf('P', 2, "%s", Name(".PutElement()"));
    // A missing list is sent as a count of 0 and is not an error.
    wire::Put(position, members::Count(descriptors.get()));
    if (!descriptors)
        return 1;
    const auto codecs = Codecs();
    int ok = 1;
    for (auto* column = descriptors->First(); ok && column; column = members::Next(column)) {
        length_.value = column->length;
        nullability_.value = column->nullability;
        precision_.value = column->precision;
        scale_.value = column->scale;
        sqlType_.value = column->sqlType;
        updatable_.value = column->updatable ? 1 : 0;
        // Copying a text can fail after the count and earlier columns are already in the buffer.
        // The 0 returned makes SendRequest give up before anything is sent.
        if (!columnName_.SetValue(column->columnName) || !tableOwner_.SetValue(column->tableOwner) ||
            !tableName_.SetValue(column->tableName)) {
            kind = FK_MEMORY;
            ok = 0;
            break;
        }
        for (AbstractElement* codec : codecs)
            codec->PutElement(position, kind);
    }
    columnName_.value.Clear();
    tableOwner_.value.Clear();
    tableName_.value.Clear();
    return ok;
}

// Must equal the bytes PutElement writes, since it sizes the request buffer. Two columns take 2 +
// 2 * 16 = 34 bytes plus their six texts.
uint32_t ResultSetDescription::ElementSize() const {
    uint32_t size = 2;
    if (descriptors)
        for (auto* column = descriptors->First(); column; column = members::Next(column))
            size += text_size(column->columnName) + text_size(column->tableOwner) +
                    text_size(column->tableName) + kFixedColumnSize;
    return size;
}

int InfoValue::Set(const void* data, uint32_t size) {
    // Cleared before the copy, so a failed allocation never leaves a length that promises bytes.
    length = 0;
    if (!alloc_copy(bytes, data, size))
        return 0;
    length = size;
    return 1;
}

} // namespace vrexdrv
