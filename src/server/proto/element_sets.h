// The row and parameter collections: one fetched row (FetchDataSet), a block of rows for bulk
// fetching (FetchDataBulk) and the parameters of one execution (ParameterDataSet). A statement keeps
// one row and one bulk and reuses their items, sending only the first validData (validDataSet) of
// them; every decoder refuses a count its remaining bytes cannot hold before allocating anything.
//
// Threads: as element.h: one session per process, one thread.
#pragma once

#include "server/proto/element_data.h"
#include "server/proto/lists.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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
// A bulk holds its rows either as a list of FetchDataSets (decoded, or built by hand) or, once a
// filler started an image, as their wire form (the "image"): StartImage, then for each row ImageRow
// and one ImageValue per value. An imaged bulk's size is known without a pass over the values, and
// a client of the server's own byte order and characters gets it in one copy. The list is built
// from the image only when someone asks for it (DataSetList, or a reply for any other client, a
// traced reply, or one holding a value of a type the conversion table lacks, which is encoded
// value by value with the same bytes); its values are then copies held in the image.
class FetchDataBulk final : public ElementOf<odbcproto::ELEM_FETCH_DATA_BULK, AbstractElement> {
  public:
    // A new empty list and no image, validDataSet and contStatus 0; false when it cannot be
    // allocated.
    bool Reset();
    // Ends the image (the list built from it first); count must not exceed the list's size.
    void SetValidDataSet(uint16_t count);
    // The rows, built from the image first when it holds rows the list does not (a list short of
    // them when memory is short: BuildRows tells).
    FetchDataSetList* DataSetList() {
        BuildRows();
        return dataSetList_.get();
    }
    uint16_t ValidDataSet() const { return validDataSet_; }
    // Builds the list from the image when it is behind; false when memory is short.
    bool BuildRows() { return !rowsBehind_ || BuildRowsFromImage(); }

    // 0 while more rows may follow; 100 when the result ended while this bulk was filled.
    uint16_t contStatus = 0;

    // Empties the image (its storage is kept for the next bulk): the bulk holds no row.
    void StartImage() {
        imageSize_ = 0;
        imageValues_ = 0;
        validDataSet_ = 0;
        imaged_ = true;
        sendsImage_ = true;
        rowsBehind_ = true;
    }
    // Starts a row of count values in the image; false when the image cannot grow.
    bool ImageRow(uint16_t count) {
        if (!Room(2, 0))
            return false;
        uint8_t* p = image_.get() + imageSize_;
        p[0] = static_cast<uint8_t>(count);
        p[1] = static_cast<uint8_t>(count >> 8);
        imageSize_ += 2;
        ++validDataSet_;
        rowsBehind_ = true;
        return true;
    }
    // Appends a value to the current row of the image (size bytes at data, none for a NULL);
    // false when the image cannot grow.
    bool ImageValue(uint16_t column, const void* data, uint32_t size, bool isNull, int32_t sqlType) {
        const uint32_t length = isNull ? 0 : size;
        // One byte more than the value takes: its header is stored as 8 bytes, the last of them
        // overwritten by the value.
        if (!Room(8 + size_t{length}, 1))
            return false;
        // The counters are kept before the bytes are stored: stores through a byte pointer could
        // otherwise make every later counter read go to memory again.
        uint8_t* p = image_.get() + imageSize_;
        imageSize_ += 7 + size_t{length};
        imageTypes_[imageValues_++] = sqlType;
        rowsBehind_ = true;
        // A column keeps its type from row to row: the table is asked once per column and type.
        if (length != 0 && knownTypes_[column % kKnownTypes] != sqlType)
            NoteType(column, sqlType);
        // Column (16), NULL flag (8) and length (32), least significant byte first.
        const uint64_t header = uint64_t{column} | uint64_t{isNull ? 1u : 0u} << 16 | uint64_t{length} << 24;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &header, 8);
        } else {
            for (int i = 0; i < 8; ++i)
                p[i] = static_cast<uint8_t>(header >> (8 * i));
        }
        SmallCopy(p + 7, data, length);
        return true;
    }

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override;
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;

  private:
    static constexpr size_t kKnownTypes = 16;

    // Makes room for n more bytes and values more values; false when the image cannot grow.
    bool Room(size_t n, uint32_t values) {
        return (imageCapacity_ - imageSize_ >= n && typesCapacity_ - imageValues_ >= values) ||
               Grow(n, values);
    }
    bool Grow(size_t n, uint32_t values);
    // Remembers a type the conversion table has, or marks the image as not sendable as it is.
    void NoteType(uint16_t column, int32_t sqlType);
    bool BuildRowsFromImage();

    std::unique_ptr<FetchDataSetList> dataSetList_;
    uint16_t validDataSet_ = 0;
    std::unique_ptr<uint8_t[]> image_; // the rows' wire form, in the server's order
    size_t imageCapacity_ = 0;
    size_t imageSize_ = 0;
    std::unique_ptr<int32_t[]> imageTypes_; // the SQL type of each value of the image, in order
    uint32_t typesCapacity_ = 0;
    uint32_t imageValues_ = 0;
    bool imaged_ = false;     // the rows are the image's
    bool sendsImage_ = false; // every value of the image goes out unchanged to a plain client
    bool rowsBehind_ = false; // the list does not hold the image's rows yet
    // Types found in the conversion table, by column number modulo their count (none yet: a
    // number no SQL type has).
    std::array<int32_t, kKnownTypes> knownTypes_ = NoKnownTypes();

    static constexpr std::array<int32_t, kKnownTypes> NoKnownTypes() {
        std::array<int32_t, kKnownTypes> none{};
        none.fill(INT32_MIN);
        return none;
    }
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
