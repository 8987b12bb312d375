// The copying and number steps the result column classes share: pieces of texts and byte strings,
// whole texts and fixed values, decimal texts of doubles (14 significant digits, never an exponent,
// the same whatever the process locale), and the stores of numbers into the numeric C types.
//
// Threads: any (pure functions over the caller's buffers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/results/result_column.h"

namespace vrexdrv {

// The rest r of the source after delivered bytes: when it fits with its NUL, r bytes and a NUL,
// kConverted; otherwise buffer_length - 1 bytes and a NUL (nothing when the buffer has no room),
// kPiece. length_result is r either way.
int CopyCharPiece(char* buffer, int32_t buffer_length, const void* source, uint32_t source_length,
                  int32_t delivered, int32_t& length_result);
// The rest r as above: r bytes when they fit, kConverted; else buffer_length bytes, kPiece.
// length_result is r.
int CopyBinaryPiece(void* buffer, int32_t buffer_length, const void* source, uint32_t source_length,
                    int32_t delivered, int32_t& length_result);
// size bytes of value; length_result size; kConverted.
int CopyFixedValue(void* buffer, const void* value, int32_t size, int32_t& length_result);
// A text delivered whole: with its NUL when it is shorter than the buffer (length_result its
// length, kConverted), else length_result 0 and kNotConverted.
int CopyWholeText(char* buffer, int32_t buffer_length, std::string_view text, int32_t& length_result);
// size bytes delivered whole when the buffer holds them (length_result size), else kNotConverted.
int CopyWholeBytes(void* buffer, int32_t buffer_length, const void* value, int32_t size,
                   int32_t& length_result);

// The value rounded to digits significant digits as a plain decimal text: "-" for a negative
// value, the whole digits (zeros up to the point), then "." and the rest when there is a rest;
// "0" for zero. At most size - 1 characters and a NUL go into field; integer_chars is the count of
// characters before the point (sign included). Returns the whole text's length.
size_t DoubleToDecimalText(double value, int digits, char* field, size_t size, int& integer_chars);
// The same text made of significant decimal digits (characters '1'..'9' first, count of them, at
// most 17) whose first stands at 10^(whole - 1): the step both the double and the packed decimal
// take once they have their digits.
size_t DigitsToDecimalText(bool negative, const char* digits, size_t count, int whole, char* field,
                           size_t size, int& integer_chars);
// A fixed-size value from the received bytes; BadValue when their count is not its size: a value
// of another type than the column was described with is refused, never cut to the column's size.
template <class T> LoadStatus LoadFixed(T& value, const uint8_t* bytes, uint32_t size) {
    if (size != sizeof value)
        return LoadStatus::BadValue;
    std::memcpy(&value, bytes, sizeof value);
    return LoadStatus::Loaded;
}
// A held value in its held form, kPiece when the buffer is shorter.
template <class T> int CopyHeld(const T& value, void* buffer, int32_t buffer_length) {
    int32_t ignored = 0;
    return CopyBinaryPiece(buffer, buffer_length, &value, sizeof value, 0, ignored);
}

// The significant digits of a number's decimal text.
inline constexpr int kNumberTextDigits = 14;
// Field size that holds any double's text at up to 17 significant digits.
inline constexpr size_t kDecimalTextField = 400;
// A number's decimal text (14 digits) to SQL_C_CHAR, always from its start: whole when it fits,
// cut behind the point (kCutFinished, length_result buffer_length - 1) when the whole digits fit,
// else kNotConverted with length_result 0.
int DecimalTextToCChar(double value, char* buffer, int32_t buffer_length, int32_t& length_result);
// The same for a decimal text already made (n characters, integer_chars before the point).
int DecimalTextToCChar(const char* text, size_t n, int integer_chars, char* buffer, int32_t buffer_length,
                       int32_t& length_result);

// The size of a numeric C type's value.
int32_t NumericCTypeSize(NumericCType type);
// An exact value v (at most 32 bits wide) into a numeric C type: the value when the type holds
// it, else kNotConverted (a negative value fits no unsigned type); a BIT source's byte goes to
// SQL_C_BIT as it is.
int StoreExact(int64_t v, bool bit_source, NumericCType type, void* target, int32_t& length_result);
// The low bytes of bits into an integer C type whose range the caller has checked.
int StoreIntegerBits(NumericCType type, uint64_t bits, void* target, int32_t& length_result);

// How a floating value goes to the numeric C types.
struct FloatRule {
    bool bit_up_to_one = false;    // SQL_C_BIT takes 0 .. 1 (else 0 up to but not including 2)
    bool float_range_only = false; // SQL_C_FLOAT reports no rounding
};
// A floating value into a numeric C type: the whole part (truncated toward zero), kCutFinished
// when that differs from the value; kNotConverted when the whole part is outside the type's range
// (for SQL_C_BIT, the value outside its range).
int StoreFloating(double v, FloatRule rule, NumericCType type, void* target, int32_t& length_result);

} // namespace vrexdrv
