// The seventeen result column classes, one per SQL type of the wire format, and the shared base
// of the three text classes. Which conversions each class offers, and how, is in its source file:
// number_columns.cpp, text_columns.cpp, binary_columns.cpp and datetime_columns.cpp.
//
// Threads: as ResultColumn.
#pragma once

#include <cstring>
#include <string_view>

#include "driver/results/result_column.h"
#include "driver/results/value_copy.h"
#include "driver/results/value_layouts.h"

namespace vrexdrv {

// BIT, TINYINT, SMALLINT and INTEGER: a signed value of a fixed width.
class ExactResultColumn : public ResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    int CopyData(void* buffer, int32_t buffer_length) override;

  protected:
    // The subclass fixes both values for good. BIT and TINYINT are both one byte wide, so the flag
    // is what tells them apart: (1, true) against (1, false).
    ExactResultColumn(unsigned width_bytes, bool is_bit) : width_(width_bytes), is_bit_(is_bit) {}
    // One numeric conversion serves all four classes, while the text and binary forms are left to
    // each subclass.
    int ToNumber(NumericCType type, void* target, int32_t& length_result) override;
    // The held value's bytes as received.
    int WholeBytes(void* buffer, int32_t buffer_length, int32_t& length_result);
    // Holds a 4-byte value as received and as a number; returns the number.
    int32_t KeepFour(const uint8_t* bytes) {
        // Copied with memcpy because a received value need not be aligned for an int32_t. Four
        // bytes are read without a size check, so the caller must have made sure they are there.
        std::memcpy(bytes_, bytes, 4);
        int32_t v;
        std::memcpy(&v, bytes_, sizeof v);
        // Widening from a signed 32-bit value keeps the sign: the bytes FF FF FF FF give -1, not
        // 4294967295.
        value_ = v;
        return v;
    }

    // Wide enough for the value of each of the four types.
    int64_t value_ = 0;
    // Sized for INTEGER, the widest of the four; a wider type cannot be added to this base without
    // enlarging it.
    uint8_t bytes_[4] = {};
    // Being const, the width and the flag below also rule out assigning one column object to
    // another.
    const unsigned width_;
    const bool is_bit_;
};

class BitResultColumn : public ExactResultColumn {
  public:
    BitResultColumn() : ExactResultColumn(1, true) {}
    // A single digit, with no place for a sign.
    int32_t DisplaySize() const override { return 1; }

  protected:
    const char* ClassName() const override { return "BitResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
};

class TinyintResultColumn : public ExactResultColumn {
  public:
    TinyintResultColumn() : ExactResultColumn(1, false) {}
    // Room for the longest value, -128: a sign and three digits.
    int32_t DisplaySize() const override { return 4; }

  protected:
    const char* ClassName() const override { return "TinyintResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
};

class SmallintResultColumn : public ExactResultColumn {
  public:
    SmallintResultColumn() : ExactResultColumn(2, false) {}
    // Room for -32768: a sign and five digits.
    int32_t DisplaySize() const override { return 6; }

  protected:
    const char* ClassName() const override { return "SmallintResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
};

class IntegerResultColumn : public ExactResultColumn {
  public:
    IntegerResultColumn() : ExactResultColumn(4, false) {}
    // Room for -2147483648: a sign and ten digits.
    int32_t DisplaySize() const override { return 11; }
    // Takes the received bytes and the caller's text buffer in one call, where the usual path is
    // SetData and then a conversion. Of the classes in this header only this one overrides it, so
    // a change to INTEGER's text form has to keep this and ToCChar in agreement.
    int LoadText(const uint8_t* bytes, uint32_t size, char* buffer, int32_t buffer_length,
                 int32_t& length_result) override;

  protected:
    const char* ClassName() const override { return "IntegerResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
};

// Derives from ResultColumn directly, since ExactResultColumn keeps at most four received bytes;
// it therefore brings its own numeric conversion.
class BigintResultColumn : public ResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    // Room for -9223372036854775808: a sign and 19 digits.
    int32_t DisplaySize() const override { return 20; }
    int CopyData(void* buffer, int32_t buffer_length) override;

  protected:
    const char* ClassName() const override { return "BigintResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToNumber(NumericCType type, void* target, int32_t& length_result) override;

  private:
    BigintValue value_;
};

// REAL, FLOAT and NUMERIC: values that convert through a double.
class FloatingResultColumn : public ResultColumn {
  protected:
    // The hook for the shared conversions: each subclass gives its held value as a double, and the
    // base needs no knowledge of how it was received.
    virtual double Value() const = 0;
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToNumber(NumericCType type, void* target, int32_t& length_result) override;
};

class RealResultColumn : public FloatingResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    int32_t DisplaySize() const override { return 13; }
    int CopyData(void* buffer, int32_t buffer_length) override;

  protected:
    const char* ClassName() const override { return "RealResultColumn"; }
    // Widening a float to a double is exact, so nothing is lost on this step.
    double Value() const override { return value_; }
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;

  private:
    float value_ = 0;
};

class FloatResultColumn : public FloatingResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    int32_t DisplaySize() const override { return 22; }
    int CopyData(void* buffer, int32_t buffer_length) override;

  protected:
    const char* ClassName() const override { return "FloatResultColumn"; }
    double Value() const override { return value_; }
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;

  private:
    double value_ = 0;
};

// Overrides ToCChar as well, so of the shared floating conversions only ToNumber is inherited. A
// double cannot hold every decimal exactly: 9007199254740993 becomes 9007199254740992.
class NumericResultColumn : public FloatingResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    // Computed, where REAL and FLOAT return a constant.
    int32_t DisplaySize() const override;
    int CopyData(void* buffer, int32_t buffer_length) override;
    double ConvertToDouble() const;

  protected:
    const char* ClassName() const override { return "NumericResultColumn"; }
    double Value() const override { return ConvertToDouble(); }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;

  private:
    DecimalValue value_;
};

// CHAR, VARCHAR and LONGVARCHAR: a text, read as a number, a date or a time on demand. A CHAR
// value's bytes are its text followed by zeros up to the column length.
class TextResultColumn : public ResultColumn {
  public:
    // One character for each byte of the column length: a length of 10 gives 10.
    int32_t DisplaySize() const override { return static_cast<int32_t>(descriptor->length); }
    // The text as a number; false when it is not one.
    virtual bool ConvertToDouble(double& value) const = 0;

  protected:
    int ToNumber(NumericCType type, void* target, int32_t& length_result) override;
    int ToCDate(void* target, int32_t& length_result) override;
    int ToCTime(void* target, int32_t& length_result) override;
    int ToCTimestamp(void* target, int32_t& length_result) override;
    // Lets the shared conversions treat the classes differently. CHAR returns {false, true},
    // VARCHAR and through it LONGVARCHAR {true, true}, so only the first flag differs.
    virtual FloatRule Rule() const = 0;

    // A view that owns no bytes: what it points at must stay in place until the last conversion of
    // this value. With the bytes a, b, NUL, c the text is "ab".
    std::string_view text_; // up to its first NUL
};

class CharResultColumn : public TextResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    int CopyData(void* buffer, int32_t buffer_length) override;
    bool ConvertToDouble(double& value) const override;

  protected:
    const char* ClassName() const override { return "CharResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
    FloatRule Rule() const override { return {false, true}; }
};

class VarcharResultColumn : public TextResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    int CopyData(void* buffer, int32_t buffer_length) override;
    bool ConvertToDouble(double& value) const override;

  protected:
    const char* ClassName() const override { return "VarcharResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
    FloatRule Rule() const override { return {true, true}; }
};

// Takes all but its name from VARCHAR, loading included, so a change to VarcharResultColumn's
// SetData or conversions changes both types.
class LongvarcharResultColumn : public VarcharResultColumn {
  protected:
    const char* ClassName() const override { return "LongvarcharResultColumn"; }
};

// BINARY, VARBINARY and LONGVARBINARY: a byte string, seen where it was received.
class BytesResultColumn : public ResultColumn {
  public:
    // Two characters for each byte, so a length of 8 gives 16. A length above INT32_MAX / 2 gives
    // INT32_MAX, because doubling it would overflow.
    int32_t DisplaySize() const override;
    // Copies from offset 0 whatever delivered_count says, and drops the length result.
    int CopyData(void* buffer, int32_t buffer_length) override;

  protected:
    // Starts at delivered_count, so a value partly delivered already continues from there.
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;

    // Points into the received bytes and owns nothing, so they must outlive the conversions. It is
    // null until a first load succeeds, and a refused value leaves it and the length as they were,
    // since each SetData checks before it stores.
    const uint8_t* bytes_ = nullptr;
};

class BinaryResultColumn : public BytesResultColumn {
  public:
    // The length is not sent with the value but must already be the column's. With length 4, a
    // size of 3 is refused, and a size of 6 is accepted with the last two bytes left unused.
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;

  protected:
    const char* ClassName() const override { return "BinaryResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
};

class VarbinaryResultColumn : public BytesResultColumn {
  public:
    // The test for an empty value must come first: size is unsigned, and size - 1 would wrap round
    // at 0. A count of 3 needs a size of at least 4.
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;

  protected:
    const char* ClassName() const override { return "VarbinaryResultColumn"; }
    // Continues from delivered_count, whereas BINARY and LONGVARBINARY pass their whole value as
    // text with no offset.
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
};

class LongvarbinaryResultColumn : public BytesResultColumn {
  public:
    // The count is compared with size minus its own four bytes; adding four to the count instead
    // could wrap round for a huge count. With size 10, a count of 6 loads and 7 is refused.
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;

  protected:
    const char* ClassName() const override { return "LongvarbinaryResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
};

// Converts to a date or a timestamp; ToCTime is not overridden, as the value has no time part.
class DateResultColumn : public ResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    int32_t DisplaySize() const override { return 10; }
    int CopyData(void* buffer, int32_t buffer_length) override;

  protected:
    const char* ClassName() const override { return "DateResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCDate(void* target, int32_t& length_result) override;
    int ToCTimestamp(void* target, int32_t& length_result) override;

  private:
    DateValue value_;
};

// The counterpart of DATE: it offers time and timestamp and leaves ToCDate to the base class.
class TimeResultColumn : public ResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    int32_t DisplaySize() const override { return 8; }
    int CopyData(void* buffer, int32_t buffer_length) override;

  protected:
    const char* ClassName() const override { return "TimeResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCTime(void* target, int32_t& length_result) override;
    int ToCTimestamp(void* target, int32_t& length_result) override;

  private:
    TimeValue value_;
};

class TimestampResultColumn : public ResultColumn {
  public:
    LoadStatus SetData(const uint8_t* bytes, uint32_t size) override;
    // Ten characters of date, a separator and eight of time, which leaves no room for a fraction
    // of a second.
    int32_t DisplaySize() const override { return 19; }
    int CopyData(void* buffer, int32_t buffer_length) override;

  protected:
    const char* ClassName() const override { return "TimestampResultColumn"; }
    int ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) override;
    int ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) override;
    // The one date and time class here that overrides all three of these conversions, since its
    // value has both parts.
    int ToCDate(void* target, int32_t& length_result) override;
    int ToCTime(void* target, int32_t& length_result) override;
    int ToCTimestamp(void* target, int32_t& length_result) override;

  private:
    TimestampValue value_;
};

} // namespace vrexdrv
