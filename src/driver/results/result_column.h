// ResultColumn: one column of a statement's result. A subclass per SQL type the wire carries
// knows how the server sends a value of its type, loads the current row's value with SetData and
// converts it to every C type the driver supports, each conversion answering an outcome. Loaded
// values are read in place: variable-length values are views of the received bytes, which stay
// in the statement's batch or with a value received alone (kept on the column) for as long as they
// are read.
//
// Threads: a column belongs to one statement and is used under its connection's call lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "driver/base/diag_table.h"
#include "driver/base/list.h"
#include "driver/proto/element_data.h"
#include "driver/proto/element_result.h"

namespace vrexdrv {

class BoundColumn;

// What a conversion achieved.
enum Outcome : int {
    kNotConverted = 0,   // out of range, not a number or date, buffer too small, not offered
    kConverted = 1,      // the whole value
    kPiece = 2,          // a piece of a longer text or byte string: more follows
    kCutFinished = 4,    // cut (fraction, precision, time of day), nothing more follows
    kNoSuchDateTime = 8, // a text read as a date, time or timestamp that names none
    kNotLoaded = -1,     // LoadText only: the received bytes make no value (SetData tells why)
};

enum class LoadStatus {
    Loaded,
    NoMemory, // "HY001"
    BadValue, // a value whose length is not its layout's, or malformed: "08S01" protocol failure
};

// The bit, integer and floating C types, in the order of their conversions.
enum class NumericCType {
    Bit,
    Tinyint,
    UTinyint,
    Short,
    UShort,
    Long,
    ULong,
    SBigint,
    UBigint,
    Float,
    Double
};

class ResultColumn : public ListElement {
  public:
    static constexpr uint32_t kRequested = 1; // the next single-row fetch asks for this column
    static constexpr uint32_t kDelivered = 2; // SQLGetData has handed the value out completely

    // A column of the class for the descriptor's SQL type with a copy of the descriptor; null with
    // failure DataTypeNotSupported for a type without a class, MemoryAllocation when memory runs out.
    static std::unique_ptr<ResultColumn> Create(const ResultElementDescriptor& descriptor, Diag& failure);

    int32_t SqlType() const { return descriptor->sqlType; }
    // DoubleToDecimalText with 14 significant digits; the text's length.
    static size_t ConvertDoubleToString(double value, char* field, size_t size, int& integer_chars);

    // Loads one non-NULL received value (the bytes after the value's length) as the current value.
    virtual LoadStatus SetData(const uint8_t* bytes, uint32_t size) = 0;
    virtual int32_t DisplaySize() const = 0;
    // The current value in its held form; kPiece when the buffer is shorter than the column length.
    virtual int CopyData(void* buffer, int32_t buffer_length) = 0;

    // The conversions. length_result is the caller's, preset to SQL_NO_TOTAL; each conversion sets
    // it to the length of what it wrote (the piecewise ones to the bytes still to come), or leaves it
    // when it fails first. A null target or buffer receives nothing; the length is still reported.
    int ConvertToCChar(char* buffer, int32_t buffer_length, int32_t& length_result);
    // SetData and then ConvertToCChar without its trace line, in one call: the delivery of nearly
    // every value. kNotLoaded when SetData fails. A class whose values have a quicker way from the
    // received bytes to text takes it.
    virtual int LoadText(const uint8_t* bytes, uint32_t size, char* buffer, int32_t buffer_length,
                         int32_t& length_result);
    int ConvertToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result);
    int ConvertToNumber(NumericCType type, void* target, int32_t& length_result);
    int ConvertToCDate(void* target, int32_t& length_result);
    int ConvertToCTime(void* target, int32_t& length_result);
    int ConvertToCTimestamp(void* target, int32_t& length_result);
    // The conversion an SQL_C_ code selects (SQL_C_DEFAULT by the column's SQL type); kNotConverted
    // for a code outside the supported C types.
    int ConvertToCType(int32_t c_type, void* buffer, int32_t buffer_length, int32_t& length_result);
    // The C type SQL_C_DEFAULT stands for with a column of sql_type; 0 when there is none.
    static int32_t DefaultCType(int32_t sql_type);

    BoundColumn* bound_column = nullptr; // not owned: the statement's binding list owns it
    std::unique_ptr<ResultElementDescriptor> descriptor;
    uint32_t length = 0;         // the length the conversions work with
    int32_t delivered_count = 0; // bytes of the current value already handed out in pieces
    uint32_t flags = 0;
    // The last C type SQLGetData found this column converts to (0: none yet): a value read with the
    // same type row after row is not checked again. The column's SQL type never changes.
    int32_t get_data_c_type = 0;

    // The current row's value, for SQLGetData: a view of the statement's batch or of owned_value.
    bool HasValue() const { return has_value_; }
    const ValueView& Value() const { return value_; }
    // Keeps a view of a batch's value; a value received alone goes.
    void KeepView(const ValueView& value) {
        value_ = value;
        has_value_ = true;
        owned_value_.reset();
    }
    // Keeps a value received alone.
    void KeepOwned(std::unique_ptr<FetchData> value) {
        value_ = ViewOf(*value);
        has_value_ = true;
        owned_value_ = std::move(value);
    }
    // Forgets the value, its delivered count and delivered flag.
    void ForgetValue() {
        has_value_ = false;
        owned_value_.reset();
        delivered_count = 0;
        flags &= ~kDelivered;
    }

  protected:
    virtual const char* ClassName() const = 0;
    virtual int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) = 0;
    virtual int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) = 0;
    virtual int ToNumber(NumericCType, void*, int32_t&) { return kNotConverted; }
    virtual int ToCDate(void*, int32_t&) { return kNotConverted; }
    virtual int ToCTime(void*, int32_t&) { return kNotConverted; }
    virtual int ToCTimestamp(void*, int32_t&) { return kNotConverted; }

  private:
    ValueView value_;
    bool has_value_ = false;
    std::unique_ptr<FetchData> owned_value_;
};

class ResultColumnList : public TypedList<ResultColumn> {};

} // namespace vrexdrv
