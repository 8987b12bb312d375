// The description of a result set (ResultSetDescription: a count, then nine elements per column,
// carried by ResultElementDescriptor items) and the native lengths handed out at login
// (NativeLengthValuesElement).
//
// Threads: as element.h: one session per process, one thread.
#pragma once

#include "server/proto/element_types.h"
#include "server/proto/lists.h"

#include <cstdint>
#include <memory>

// One result column.
class ResultElementDescriptor : public XListElement, public SqlServerIdentifiers {
  public:
    // Copies the three strings; false when a copy cannot be allocated.
    bool Set(const char* name, uint32_t length, int32_t nullability, const char* owner, uint32_t precision,
             int32_t scale, const char* table, int32_t sqlType, bool updatable);

    String columnName;
    uint32_t length = 0;
    int32_t nullability = 0;
    String tableOwner;
    uint32_t precision = 0;
    int32_t scale = 0; // sent as 16 bits
    String tableName;
    int32_t sqlType = 0;
    bool updatable = false;
};

// Wire form: count (16), then per column: name, length, nullability, owner, precision, scale,
// table, SQL type, updatable.
class ResultSetDescription final : public ElementOf<odbcproto::ELEM_RESULT_SET_DESCRIPTION, AbstractElement> {
  public:
    // The descriptors (may be none: encodes as no columns); the element owns the list handed to it.
    ResultElementDescriptorList* List() { return list_.get(); }
    void SetList(std::unique_ptr<ResultElementDescriptorList> list) { list_ = std::move(list); }

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override;
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;

  private:
    void ClearStrings();

    std::unique_ptr<ResultElementDescriptorList> list_;
    // One element of each column kind, filled for every column; they encode, decode and trace
    // themselves.
    ColumnName name_;
    LengthElement length_;
    NullabilityElement nullability_;
    TableOwner owner_;
    PrecisionElement precision_;
    ScaleElement scale_;
    TableName table_;
    TypeElement type_;
    UpdatableElement updatable_;
};

// Thirteen signed 16-bit numbers (26 bytes).
class NativeLengthValuesElement final
    : public ElementOf<odbcproto::ELEM_NATIVE_LENGTH_VALUES, AbstractElement> {
  public:
    static constexpr int kCount = 13;
    int16_t values[kCount] = {};

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override { return 2 * kCount; }
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
};
