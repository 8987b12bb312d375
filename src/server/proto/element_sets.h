// The row and parameter collections: one fetched row (FetchDataSet), a block of rows for bulk
// fetching (FetchDataBulk) and the parameters of one execution (ParameterDataSet). A statement keeps
// one row and one bulk and reuses their items, sending only the first validData (validDataSet) of
// them; every decoder refuses a count its remaining bytes cannot hold before allocating anything.
//
// Threads: as element.h: one session per process, one thread.
#pragma once

#include "server/proto/element_data.h"
#include "server/proto/lists.h"

#include <cstdint>
#include <memory>

// Wire form: count (16), then that many FetchData.
class FetchDataSet final : public ElementOf<odbcproto::ELEM_FETCH_DATA_SET, AbstractElement> {
  public:
    // A new empty list, validData 0; false when it cannot be allocated.
    bool Reset();
    // count must not exceed the list's size.
    void SetValidData(uint16_t count);
    FetchDataList* DataList() { return dataList_.get(); }
    uint16_t ValidData() const { return validData_; }

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override;
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    // PutElement with the trace decision taken once by the caller for the row and its values.
    bool Put(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, bool trace);

  private:
    std::unique_ptr<FetchDataList> dataList_;
    uint16_t validData_ = 0;
};

// Wire form: contStatus (16), numRows (16), then numRows FetchDataSets.
class FetchDataBulk final : public ElementOf<odbcproto::ELEM_FETCH_DATA_BULK, AbstractElement> {
  public:
    // A new empty list, validDataSet and contStatus 0; false when it cannot be allocated.
    bool Reset();
    // count must not exceed the list's size.
    void SetValidDataSet(uint16_t count);
    FetchDataSetList* DataSetList() { return dataSetList_.get(); }
    uint16_t ValidDataSet() const { return validDataSet_; }

    // 0 while more rows may follow; 100 when the result ended while this bulk was filled.
    uint16_t contStatus = 0;

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override;
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;

  private:
    std::unique_ptr<FetchDataSetList> dataSetList_;
    uint16_t validDataSet_ = 0;
};

// Wire form: count (16), then that many ParameterData.
class ParameterDataSet final : public ElementOf<odbcproto::ELEM_PARAMETER_DATA_SET, AbstractElement> {
  public:
    // The parameters (none before the first decoding unless set).
    ParameterDataList* List() { return list_.get(); }
    void SetList(std::unique_ptr<ParameterDataList> list) { list_ = std::move(list); }

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override;
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;

  private:
    std::unique_ptr<ParameterDataList> list_;
};
