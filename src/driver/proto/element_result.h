// The description of a result (ResultSetDescription with one ResultElementDescriptor per column)
// and InfoValue, the owned byte value of the information functions.
//
// Threads: an element belongs to one message, used by one call under its connection's lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "driver/base/counted_string.h"
#include "driver/base/list.h"
#include "driver/proto/element_classes.h"

namespace vrexdrv {

// One result column as described by the server (not an element itself).
class ResultElementDescriptor : public ListElement {
  public:
    // Copies every field of other, the texts through String::SetString; 1, or 0 when a text cannot
    // be allocated.
    int CopyValues(const ResultElementDescriptor& other);
    // The length for the character types, the precision for every other type.
    uint32_t ColumnSize() const;

    String columnName;
    uint32_t length = 0;
    int32_t nullability = 0;
    String tableOwner;
    uint32_t precision = 0;
    int16_t scale = 0;
    String tableName;
    int32_t sqlType = 0;
    bool updatable = false;
};
class ResultElementDescriptorList : public TypedList<ResultElementDescriptor> {};

class ResultSetDescription : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    int ElementType() const override { return odbcproto::ELEM_RESULT_SET_DESCRIPTION; }
    uint32_t ElementSize() const override;

    std::unique_ptr<ResultElementDescriptorList> descriptors;

  private:
    // The nine member codecs below, in wire order.
    std::array<AbstractElement*, 9> Codecs();

    // The codecs of one column.
    ColumnName columnName_;
    LengthElement length_;
    NullabilityElement nullability_;
    TableOwner tableOwner_;
    PrecisionElement precision_;
    ScaleElement scale_;
    TableName tableName_;
    SQLDataTypeElement sqlType_;
    UpdatableElement updatable_;
};

class InfoValue {
  public:
    // Replaces the bytes: length 0 leaves the value empty; otherwise a copy of length bytes (zeros
    // when bytes is null). 1, or 0 when they cannot be allocated.
    int Set(const void* bytes, uint32_t size);

    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;
};

} // namespace vrexdrv
