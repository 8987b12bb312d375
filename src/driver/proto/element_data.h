// The composite value elements: one fetched column value (FetchData), a row of them
// (FetchDataSet), a batch of rows (FetchDataBulk, as lists or in place into BulkRows), one parameter value
// (ParameterData), all of a statement's parameter values (ParameterDataSet) and the thirteen native value
// lengths of a login. Each owns what it holds; a caller that keeps a row or value takes it out of the element
// first.
//
// Threads: an element belongs to one message, used by one call under its connection's lock.
#pragma once

#include <cstdint>
#include <memory>

#include "driver/base/list.h"
#include "driver/proto/bulk_rows.h"
#include "driver/proto/element.h"
#include "odbcproto/ids.h"

namespace vrexdrv {

class FetchData : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    int ElementType() const override { return odbcproto::ELEM_FETCH_DATA; }
    uint32_t ElementSize() const override { return 7u + length; }

    uint16_t columnNumber = 0;
    bool nullFlag = true;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> data;

    // The trace of the element's encoded bytes from start to end (also of a value decoded in place).
    void Trace(const char* op, const uint8_t* start, const uint8_t* end) const;
};
class FetchDataList : public TypedList<FetchData> {};

class FetchDataSet : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    int ElementType() const override { return odbcproto::ELEM_FETCH_DATA_SET; }
    uint32_t ElementSize() const override;

    std::unique_ptr<FetchDataList> row;
};
class FetchDataSetList : public TypedList<FetchDataSet> {};

class FetchDataBulk : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    int ElementType() const override { return odbcproto::ELEM_FETCH_DATA_BULK; }
    uint32_t ElementSize() const override;

    int16_t contStatus = 0;
    std::unique_ptr<FetchDataSetList> rows;
    // When set, the rows are decoded in place into this storage (kept by its owner from batch to
    // batch) and rows stays null.
    BulkRows* into = nullptr;
};

class ParameterData : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    int ElementType() const override { return odbcproto::ELEM_PARAMETER_DATA; }
    uint32_t ElementSize() const override { return 9u + length; }
    // Sets number and type and replaces the value: null, or a copy of length bytes of data (zeros
    // when data is null); 1, or 0 when the copy cannot be allocated (the value is then null).
    int Setup(uint16_t number, int16_t sql_type, const void* bytes, uint32_t size, bool is_null);

    uint16_t number = 0;
    int16_t sqlType = 0;
    bool nullFlag = true;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> data;

  private:
    void Trace(const char* op, const uint8_t* start, const uint8_t* end) const;
};
class ParameterDataList : public TypedList<ParameterData> {};

class ParameterDataSet : public AbstractElement {
  public:
    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    int ElementType() const override { return odbcproto::ELEM_PARAMETER_DATA_SET; }
    uint32_t ElementSize() const override;
    // Deletes the list held and takes ownership of list (which may be null).
    void SetParameterList(std::unique_ptr<ParameterDataList> list);

    std::unique_ptr<ParameterDataList> parameters;
};

class NativeLengthValuesElement : public AbstractElement {
  public:
    static constexpr int kCount = 13;

    int GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) override;
    int PutElement(uint8_t*& position, int32_t& kind) override;
    int ElementType() const override { return odbcproto::ELEM_NATIVE_LENGTH_VALUES; }
    uint32_t ElementSize() const override { return 2u * kCount; }

    int16_t values[kCount] = {};
};

} // namespace vrexdrv
