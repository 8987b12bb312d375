// The value elements: one column value of a fetched row (FetchData) and one statement parameter
// (ParameterData), with their conversion by SQL type (value_convert.h). A FetchData either owns its
// bytes (in a buffer it keeps for later values that fit) or borrows them from the statement's
// cursor row; a ParameterData always owns its copy. A
// received parameter whose type has no conversion, or that is shorter than its type's layout, is
// kept unconverted and marked refused, so the statement can refuse it without ending the session.
//
// Threads: as element.h: one session per process, one thread.
#pragma once

#include "server/proto/element_types.h"
#include "server/proto/small_copy.h"
#include "server/proto/value_convert.h"

#include <cstdint>
#include <memory>

// Wire form: column (16), nullFlag (8), length (32), the value.
class FetchData final : public ElementOf<odbcproto::ELEM_FETCH_DATA, AbstractElement> {
  public:
    // Stores a copy; a buffer the element owns of at least size bytes is reused for a non-NULL value
    // (filled from source when given), and a new one holds at least capacity bytes, so values up to
    // a column's longest never need another. A NULL frees the buffer. False only when a new buffer
    // cannot be allocated.
    bool SetData(uint16_t column, const void* source, uint32_t size, bool isNull, int32_t sqlType,
                 uint32_t capacity = 0) {
        // Inline for the usual case of a bulk fetch: a value that fits the buffer kept.
        if (isNull || !owned_ || capacity_ < size)
            return SetDataNew(column, source, size, isNull, sqlType, capacity);
        column_ = column;
        sqlType_ = sqlType;
        nullFlag_ = false;
        held_ = false;
        if (source)
            SmallCopy(owned_.get(), source, size);
        data_ = owned_.get();
        length_ = size;
        return true;
    }
    // Points at the caller's bytes without copying; they must outlive the element's next use.
    bool SetDataRef(uint16_t column, const void* data, uint32_t size, bool isNull, int32_t sqlType);
    // Points at a copy that the bulk reply holding this value keeps in its wire form: the value is
    // a copy (OwnsData), its bytes live as long as the bulk's. An own buffer is given up.
    void SetDataHeld(uint16_t column, const uint8_t* data, uint32_t size, bool isNull, int32_t sqlType) {
        if (owned_) {
            owned_.reset();
            capacity_ = 0;
        }
        column_ = column;
        sqlType_ = sqlType;
        nullFlag_ = isNull;
        held_ = !isNull;
        data_ = data;
        length_ = size;
    }
    // A held value whose holder moved its bytes from [from, from + n) to the same place at to.
    void MoveHeld(const uint8_t* from, size_t n, const uint8_t* to) {
        if (held_ && data_ >= from && data_ < from + n)
            data_ = to + (data_ - from);
    }
    // The received value's conversion: false when the type has none or the value is shorter than
    // its layout (the value is then left as received).
    static bool ConvertDataGet(int32_t sqlType, uint8_t* data, uint32_t length, const ClientCodec& codec);
    // The sent value's conversion; a type outside the table is a broken invariant of the server and
    // panics.
    static void ConvertDataPut(int32_t sqlType, uint8_t* data, uint32_t length, const ClientCodec& codec);

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override { return 7 + size_t{length_}; }
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    // PutElement with the trace decision taken by the caller once for a whole row or bulk.
    bool Put(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, bool trace) {
        // Inline for the usual case: an untraced value of a type already sent, to a client of the
        // server's own order and characters, which needs no conversion.
        if (trace || sqlType_ != sentType_ || !ConvertOutIsIdentity(codec) ||
            WireRemaining(cur, end) < ElementSize())
            return PutConverted(cur, end, codec, trace);
        cur[0] = static_cast<uint8_t>(column_);
        cur[1] = static_cast<uint8_t>(column_ >> 8);
        cur[2] = nullFlag_ ? 1 : 0;
        for (int i = 0; i < 4; ++i)
            cur[3 + i] = static_cast<uint8_t>(length_ >> (8 * i));
        SmallCopy(cur + 7, data_, length_);
        cur += 7 + size_t{length_};
        return true;
    }

    uint16_t Column() const { return column_; }
    int32_t SqlType() const { return sqlType_; }
    bool IsNull() const { return nullFlag_; }
    uint32_t Length() const { return length_; }
    const uint8_t* Data() const { return data_; }
    // The owned buffer, to be filled in place (none when the data is borrowed or held by a bulk).
    uint8_t* OwnedData() { return owned_.get(); }
    // True when the value is a copy (its own buffer, or the bulk's that holds it), false when its
    // bytes are borrowed or it has none.
    bool OwnsData() const { return owned_ != nullptr || held_; }

  private:
    bool SetDataNew(uint16_t column, const void* source, uint32_t size, bool isNull, int32_t sqlType,
                    uint32_t capacity);
    bool PutConverted(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, bool trace);
    void Trace(const char* op, const uint8_t* wire) const;

    uint16_t column_ = 0;
    int32_t sqlType_ = 0;
    bool nullFlag_ = true;
    bool held_ = false; // data_ lies in the holding bulk's wire form
    uint32_t length_ = 0;
    std::unique_ptr<uint8_t[]> owned_;
    uint32_t capacity_ = 0;         // bytes of owned_
    int32_t sentType_ = 0;          // a type PutElement has found in the conversion table (0: none)
    const uint8_t* data_ = nullptr; // owned_ or borrowed
};

// Wire form: number (16), SQL type (16, signed), nullFlag (8), length (32), the value.
class ParameterData final : public ElementOf<odbcproto::ELEM_PARAMETER_DATA, AbstractElement> {
  public:
    // Stores a copy of a parameter (the sending side); false when the copy cannot be allocated.
    bool Set(uint16_t number, int32_t sqlType, bool isNull, const void* data, uint32_t length);

    bool GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;
    size_t ElementSize() const override { return 9 + size_t{length_}; }
    bool PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) override;

    uint16_t Number() const { return number_; }
    int32_t SqlType() const { return sqlType_; }
    bool IsNull() const { return nullFlag_; }
    uint32_t Length() const { return length_; }
    const uint8_t* Data() const { return data_.get(); }
    // True when the received value could not be converted and is held as received.
    bool Refused() const { return refused_; }

  private:
    void Trace(const char* op, const uint8_t* wire) const;

    uint16_t number_ = 0;
    int32_t sqlType_ = 0;
    bool nullFlag_ = true;
    bool refused_ = false;
    uint32_t length_ = 0;
    std::unique_ptr<uint8_t[]> data_;
};
