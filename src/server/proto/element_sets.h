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
//
// The filler of a bulk may also build the rows' wire form as it fills them (StartImage, then for
// each row ImageRow and one ImageValue per value, which sets the row's value to the copy held in
// the image): the reply's size is then known without a pass over the values, and a client of the
// server's own byte order and characters gets the image in one copy. Any other client, a traced
// reply, an image that does not cover exactly the valid rows, or a value of a type the conversion
// table lacks gets every value encoded from the rows, with the same bytes. Whoever changes imaged
// rows otherwise starts the image again.
class FetchDataBulk final : public ElementOf<odbcproto::ELEM_FETCH_DATA_BULK, AbstractElement> {
  public:
    // A new empty list and no image, validDataSet and contStatus 0; false when it cannot be
    // allocated.
    bool Reset();
    // count must not exceed the list's size.
    void SetValidDataSet(uint16_t count);
    FetchDataSetList* DataSetList() { return dataSetList_.get(); }
    uint16_t ValidDataSet() const { return validDataSet_; }

    // 0 while more rows may follow; 100 when the result ended while this bulk was filled.
    uint16_t contStatus = 0;

    // Empties the image (its storage is kept for the next bulk).
    void StartImage() {
        imageSize_ = 0;
        imageRows_ = 0;
        imageUsable_ = true;
    }
    // Starts a row of count values in the image; false when the image cannot grow.
    bool ImageRow(uint16_t count) {
        if (!Room(2))
            return false;
        uint8_t* p = image_.get() + imageSize_;
        p[0] = static_cast<uint8_t>(count);
        p[1] = static_cast<uint8_t>(count >> 8);
        imageSize_ += 2;
        ++imageRows_;
        return true;
    }
    // Appends a value to the image (size bytes at data, none for a NULL) and sets value to the
    // copy held there; false when the image cannot grow.
    bool ImageValue(FetchData& value, uint16_t column, const void* data, uint32_t size, bool isNull,
                    int32_t sqlType) {
        const uint32_t length = isNull ? 0 : size;
        if (!Room(7 + size_t{length}))
            return false;
        uint8_t* p = image_.get() + imageSize_;
        p[0] = static_cast<uint8_t>(column);
        p[1] = static_cast<uint8_t>(column >> 8);
        p[2] = isNull ? 1 : 0;
        for (int i = 0; i < 4; ++i)
            p[3 + i] = static_cast<uint8_t>(length >> (8 * i));
        SmallCopy(p + 7, data, length);
        value.SetDataHeld(column, p + 7, length, isNull, sqlType);
        if (!value.SendsUnchanged())
            imageUsable_ = false;
        imageSize_ += 7 + size_t{length};
        return true;
    }

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override;
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;

  private:
    // True when the image holds exactly the valid rows, ready to be sent as it is.
    bool ImageCoversRows() const { return imageUsable_ && dataSetList_ && imageRows_ == validDataSet_; }
    // Makes room for n more bytes in the image; false (the image unusable) when it cannot grow.
    bool Room(size_t n) { return imageCapacity_ - imageSize_ >= n || GrowImage(n); }
    bool GrowImage(size_t n);

    std::unique_ptr<FetchDataSetList> dataSetList_;
    uint16_t validDataSet_ = 0;
    std::unique_ptr<uint8_t[]> image_; // the rows' wire form, in the server's order
    size_t imageCapacity_ = 0;
    size_t imageSize_ = 0;
    uint16_t imageRows_ = 0;
    bool imageUsable_ = false;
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
