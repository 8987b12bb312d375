// Pieces, whole values, decimal texts and number stores of the result conversions.
#include "driver/results/value_copy.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace vrexdrv {

namespace {

uint32_t Rest(uint32_t source_length, int32_t delivered) {
    if (delivered <= 0)
        return source_length;
    const auto done = static_cast<uint32_t>(delivered);
    return done >= source_length ? 0 : source_length - done;
}

template <class T> int Put(void* target, T v, int32_t& length_result) {
    if (target != nullptr)
        std::memcpy(target, &v, sizeof v);
    length_result = static_cast<int32_t>(sizeof v);
    return kConverted;
}

bool IsSignedType(NumericCType type) {
    return type == NumericCType::Tinyint || type == NumericCType::Short || type == NumericCType::Long ||
           type == NumericCType::SBigint;
}

// The low bytes of bits as the integer C type.
int PutInteger(NumericCType type, uint64_t bits, void* target, int32_t& length_result) {
    switch (NumericCTypeSize(type)) {
    case 1:
        return Put(target, static_cast<uint8_t>(bits), length_result);
    case 2:
        return Put(target, static_cast<uint16_t>(bits), length_result);
    case 4:
        return Put(target, static_cast<uint32_t>(bits), length_result);
    default:
        return Put(target, bits, length_result);
    }
}

} // namespace

int CopyCharPiece(char* buffer, int32_t buffer_length, const void* source, uint32_t source_length,
                  int32_t delivered, int32_t& length_result) {
    const uint32_t rest = Rest(source_length, delivered);
    const auto* from = static_cast<const char*>(source) + (source_length - rest);
    length_result = static_cast<int32_t>(rest > INT32_MAX ? INT32_MAX : rest);
    if (buffer_length > 0 && rest < static_cast<uint32_t>(buffer_length)) {
        if (buffer != nullptr) {
            std::memcpy(buffer, from, rest);
            buffer[rest] = '\0';
        }
        return kConverted;
    }
    if (buffer != nullptr && buffer_length > 0) {
        std::memcpy(buffer, from, static_cast<size_t>(buffer_length) - 1);
        buffer[buffer_length - 1] = '\0';
    }
    return kPiece;
}

int CopyBinaryPiece(void* buffer, int32_t buffer_length, const void* source, uint32_t source_length,
                    int32_t delivered, int32_t& length_result) {
    const uint32_t rest = Rest(source_length, delivered);
    const auto* from = static_cast<const uint8_t*>(source) + (source_length - rest);
    length_result = static_cast<int32_t>(rest > INT32_MAX ? INT32_MAX : rest);
    const uint32_t room = buffer_length > 0 ? static_cast<uint32_t>(buffer_length) : 0;
    const uint32_t count = rest <= room ? rest : room;
    if (buffer != nullptr && count > 0)
        std::memcpy(buffer, from, count);
    return rest <= room ? kConverted : kPiece;
}

int CopyFixedValue(void* buffer, const void* value, int32_t size, int32_t& length_result) {
    if (buffer != nullptr)
        std::memcpy(buffer, value, static_cast<size_t>(size));
    length_result = size;
    return kConverted;
}

int CopyWholeText(char* buffer, int32_t buffer_length, std::string_view text, int32_t& length_result) {
    if (buffer_length <= 0 || text.size() >= static_cast<size_t>(buffer_length)) {
        length_result = 0;
        return kNotConverted;
    }
    if (buffer != nullptr) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
    }
    length_result = static_cast<int32_t>(text.size());
    return kConverted;
}

int CopyWholeBytes(void* buffer, int32_t buffer_length, const void* value, int32_t size,
                   int32_t& length_result) {
    if (buffer_length < size)
        return kNotConverted;
    return CopyFixedValue(buffer, value, size, length_result);
}

namespace {

// The text of DigitsToDecimalText (count > 0, no trailing zero) written into out, which has room
// for all of it; returns its length.
size_t WriteDecimalText(bool negative, const char* digits, size_t count, int whole, char* out) {
    char* p = out;
    if (negative)
        *p++ = '-';
    if (whole > 0) {
        const auto w = static_cast<size_t>(whole);
        const size_t lead = count < w ? count : w;
        std::memcpy(p, digits, lead);
        p += lead;
        if (w > count) {
            std::memset(p, '0', w - count);
            p += w - count;
        } else if (count > w) {
            *p++ = '.';
            std::memcpy(p, digits + w, count - w);
            p += count - w;
        }
    } else {
        const auto zeros = static_cast<size_t>(-static_cast<int64_t>(whole));
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', zeros);
        p += zeros;
        std::memcpy(p, digits, count);
        p += count;
    }
    return static_cast<size_t>(p - out);
}

} // namespace

size_t DigitsToDecimalText(bool negative, const char* digits, size_t count, int whole, char* field,
                           size_t size, int& integer_chars) {
    while (count > 0 && digits[count - 1] == '0')
        --count;
    if (count == 0) {
        integer_chars = 1;
        if (size > 1) {
            field[0] = '0';
            field[1] = '\0';
        } else if (size == 1) {
            field[0] = '\0';
        }
        return 1;
    }
    const size_t sign = negative ? 1 : 0;
    // The length and the characters before the point, known before a character is written, so
    // a text that fits goes straight into the field.
    size_t n = 0;
    if (whole > 0) {
        const auto w = static_cast<size_t>(whole);
        n = sign + (count > w ? count + 1 : w);
        integer_chars = static_cast<int>(sign + w);
    } else {
        n = sign + 2 + static_cast<size_t>(-static_cast<int64_t>(whole)) + count;
        integer_chars = static_cast<int>(sign + 1);
    }
    if (n < size) {
        WriteDecimalText(negative, digits, count, whole, field);
        field[n] = '\0';
        return n;
    }
    if (size > 0) {
        char text[kDecimalTextField];
        WriteDecimalText(negative, digits, count, whole, text);
        std::memcpy(field, text, size - 1);
        field[size - 1] = '\0';
    }
    return n;
}

namespace {

// The powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr int kMaxScaledDigits = 15; // 10^15 and one unit of rounding error stay far below 2^53

// The value's digits significant digits, rounded to nearest, without formatting: magnitude times
// an exact power of ten 10^k lands between 10^(digits-1) and 10^digits, and fma gives that
// product's rounding error exactly, so the nearest integer of the true product is known. False
// (the caller formats instead) when no exact power scales the value that far, or for an exact tie,
// whose rounding is left to the formatter. The digits go to out (count of them); whole is the
// power of ten after the first digit, as in DigitsToDecimalText.
bool ScaledDigits(double magnitude, int digits, char* out, size_t& count, int& whole) {
    if (digits > kMaxScaledDigits)
        return false;
    const double lower = kExactPowers[digits - 1];
    const double upper = kExactPowers[digits];
    // The power of two of the leading bit (a subnormal's comes out too small and fails below), and
    // from it floor(log10(magnitude)) or one below it: 78913 / 2^18 is log10(2) closely enough for
    // every double's exponent.
    const int binary_exponent = static_cast<int>((std::bit_cast<uint64_t>(magnitude) >> 52) & 0x7FF) - 1023;
    const int decimal_exponent = (binary_exponent * 78913) >> 18;
    int k = digits - 1 - decimal_exponent;
    double product = 0;
    for (int tries = 0;; ++tries) {
        if (k < 0 || k > kMaxExactPower || tries == 3)
            return false;
        product = magnitude * kExactPowers[k];
        if (product < lower)
            ++k;
        else if (product > upper)
            --k;
        else
            break;
    }
    const double error = std::fma(magnitude, kExactPowers[k], -product);
    // The product is positive and below 2^53: truncation is its floor, and the fraction is exact.
    const auto floor_part = static_cast<uint64_t>(product);
    const double fraction = product - static_cast<double>(floor_part);
    bool up = fraction > 0.5;
    if (fraction == 0.5) {
        if (error == 0)
            return false;
        up = error > 0;
    }
    uint64_t rounded = floor_part + (up ? 1 : 0);
    whole = digits - k;
    if (static_cast<double>(rounded) >= upper) {
        out[0] = '1';
        count = 1;
        ++whole;
        return true;
    }
    // Trailing zeros carry nothing into the text: a price's fourteen digits are mostly zeros.
    // Up to fourteen of them go in four divisions at most (8, 4, 2 and 1 zeros); a nonzero number
    // divisible by 10^z has more than z digits, so at least one digit stays.
    count = static_cast<size_t>(digits);
    for (const auto& [power, zeros] :
         {std::pair<uint64_t, size_t>{100000000, 8}, {10000, 4}, {100, 2}, {10, 1}}) {
        if (rounded % power == 0) {
            rounded /= power;
            count -= zeros;
        }
    }
    for (size_t i = count; i > 0; --i) {
        out[i - 1] = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    }
    return true;
}

} // namespace

size_t DoubleToDecimalText(double value, int digits, char* field, size_t size, int& integer_chars) {
    if (!std::isfinite(value)) {
        char text[40];
        const size_t n = static_cast<size_t>(std::to_chars(text, text + sizeof text, value).ptr - text);
        integer_chars = static_cast<int>(n);
        if (size > 0) {
            const size_t kept = n < size - 1 ? n : size - 1;
            std::memcpy(field, text, kept);
            field[kept] = '\0';
        }
        return n;
    }
    if (value == 0.0)
        return DigitsToDecimalText(false, "", 0, 0, field, size, integer_chars);
    if (digits < 1)
        digits = 1;
    if (digits > 17)
        digits = 17;
    char scaled[kMaxScaledDigits];
    size_t scaled_count = 0;
    int whole = 0;
    if (ScaledDigits(std::fabs(value), digits, scaled, scaled_count, whole))
        return DigitsToDecimalText(value < 0, scaled, scaled_count, whole, field, size, integer_chars);
    // d.ddde±x: the digits rounded to the count asked for and the power of ten of the first.
    char sci[40];
    const char* end =
        std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, digits - 1).ptr;
    char mantissa[20];
    size_t count = 0;
    const char* p = sci;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            mantissa[count++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    return DigitsToDecimalText(value < 0, mantissa, count, exponent + 1, field, size, integer_chars);
}

int DecimalTextToCChar(double value, char* buffer, int32_t buffer_length, int32_t& length_result) {
    char text[kDecimalTextField];
    int integer_chars = 0;
    const size_t n = ResultColumn::ConvertDoubleToString(value, text, sizeof text, integer_chars);
    return DecimalTextToCChar(text, n, integer_chars, buffer, buffer_length, length_result);
}

int DecimalTextToCChar(const char* text, size_t n, int integer_chars, char* buffer, int32_t buffer_length,
                       int32_t& length_result) {
    if (buffer_length > 0 && n < static_cast<size_t>(buffer_length))
        return CopyWholeText(buffer, buffer_length, std::string_view(text, n), length_result);
    if (buffer_length < integer_chars + 1) {
        length_result = 0;
        return kNotConverted;
    }
    if (buffer != nullptr) {
        std::memcpy(buffer, text, static_cast<size_t>(buffer_length) - 1);
        buffer[buffer_length - 1] = '\0';
    }
    length_result = buffer_length - 1;
    return kCutFinished;
}

int32_t NumericCTypeSize(NumericCType type) {
    static constexpr int32_t kSizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};
    return kSizes[static_cast<int>(type)];
}

int StoreIntegerBits(NumericCType type, uint64_t bits, void* target, int32_t& length_result) {
    return PutInteger(type, bits, target, length_result);
}

int StoreExact(int64_t v, bool bit_source, NumericCType type, void* target, int32_t& length_result) {
    if (type == NumericCType::Float)
        return Put(target, static_cast<float>(v), length_result);
    if (type == NumericCType::Double)
        return Put(target, static_cast<double>(v), length_result);
    if (type == NumericCType::Bit) {
        if (!bit_source && (v < 0 || v > 1))
            return kNotConverted;
        return PutInteger(type, static_cast<uint64_t>(v), target, length_result);
    }
    // By value for every type: a negative value has no unsigned form, and its bit pattern would
    // read back as a large positive number.
    const auto target_bits = static_cast<unsigned>(NumericCTypeSize(type)) * 8;
    if (IsSignedType(type)) {
        const int64_t half = target_bits < 64 ? int64_t{1} << (target_bits - 1) : 0;
        if (half != 0 && (v < -half || v >= half))
            return kNotConverted;
    } else if (v < 0 || (target_bits < 64 && static_cast<uint64_t>(v) > (uint64_t{1} << target_bits) - 1)) {
        return kNotConverted;
    }
    return PutInteger(type, static_cast<uint64_t>(v), target, length_result);
}

int StoreFloating(double v, FloatRule rule, NumericCType type, void* target, int32_t& length_result) {
    if (type == NumericCType::Double)
        return Put(target, v, length_result);
    if (type == NumericCType::Float) {
        if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max())))
            return kNotConverted;
        const auto f = static_cast<float>(v);
        Put(target, f, length_result);
        return rule.float_range_only || static_cast<double>(f) == v ? kConverted : kCutFinished;
    }
    // Every range ends just below a power of two, which a double holds exactly.
    struct Range {
        double low, end;
    };
    static constexpr Range kRanges[] = {
        {0.0, 2.0},
        {-128.0, 128.0},
        {0.0, 256.0},
        {-32768.0, 32768.0},
        {0.0, 65536.0},
        {-2147483648.0, 2147483648.0},
        {0.0, 4294967296.0},
        {-9223372036854775808.0, 9223372036854775808.0},
        {0.0, 18446744073709551616.0},
    };
    const Range& range = kRanges[static_cast<int>(type)];
    // The fraction goes first, so only the whole part must fit an integer type (-0.5 is 0 cut,
    // unsigned or not); BIT judges the value itself. A value that is not a number fits none.
    const double whole = std::trunc(v);
    bool inside = whole >= range.low && whole < range.end;
    if (type == NumericCType::Bit)
        inside = rule.bit_up_to_one ? v >= 0.0 && v <= 1.0 : v >= range.low && v < range.end;
    if (!inside)
        return kNotConverted;
    const uint64_t bits = type == NumericCType::UBigint ? static_cast<uint64_t>(whole)
                                                        : static_cast<uint64_t>(static_cast<int64_t>(whole));
    PutInteger(type, bits, target, length_result);
    return whole == v ? kConverted : kCutFinished;
}

} // namespace vrexdrv
