// The number classes: BIT, TINYINT, SMALLINT and INTEGER (exact values of a fixed width), BIGINT
// (a magnitude and a sign), and REAL, FLOAT and NUMERIC (converted through a double, but NUMERIC's
// text made from its own decimal digits).
#include <array>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "driver/base/trace.h"
#include "driver/results/column_classes.h"

namespace vrexdrv {

namespace {

// An integer's decimal text, written from its last digit four at a time: every integer column of
// every row comes through here. Each step divides once by 10000 and takes the two pairs of the
// remainder apart from that, so a 32-bit value's digits come from a chain of at most three
// divisions. A whole value is written straight into the application's buffer, its length known
// first, so no copy reads back the digits just stored.
class IntegerText {
  public:
    IntegerText(bool negative, uint64_t magnitude)
        : negative_(negative && magnitude != 0), magnitude_(magnitude) {}
    // The sign and magnitude found with arithmetic, not a test: signs vary from row to row in most
    // columns, and a mispredicted jump costs more than the text.
    explicit IntegerText(int64_t v) : negative_(v < 0), magnitude_(Magnitude(v)) {}

    size_t Size() const { return Digits(magnitude_) + (negative_ ? 1 : 0); }
    // Writes the Size() characters ending at end; returns their start.
    char* WriteBefore(char* end) const {
        char* p = end;
        uint64_t rest = magnitude_;
        while (rest >= 100000000) {
            const auto low = static_cast<uint32_t>(rest % 10000);
            rest /= 10000;
            p -= 4;
            Pair(p, low / 100);
            Pair(p + 2, low % 100);
        }
        auto small = static_cast<uint32_t>(rest);
        while (small >= 10000) {
            const uint32_t low = small % 10000;
            small /= 10000;
            p -= 4;
            Pair(p, low / 100);
            Pair(p + 2, low % 100);
        }
        if (small >= 100) {
            p -= 2;
            Pair(p, small % 100);
            small /= 100;
        }
        if (small >= 10) {
            p -= 2;
            Pair(p, small);
        } else {
            *--p = static_cast<char>('0' + small);
        }
        if (negative_)
            *--p = '-';
        return p;
    }
    // The whole text into buffer as CopyWholeText puts a text there.
    int CopyWhole(char* buffer, int32_t buffer_length, int32_t& length_result) const {
#ifdef __SIZEOF_INT128__
        if (kTenApplies && buffer != nullptr && buffer_length >= kTenRoom && magnitude_ <= UINT32_MAX)
            return WriteTen(negative_ ? 1 : 0, static_cast<uint32_t>(magnitude_), buffer, length_result);
#endif
        return CopyAnyWhole(buffer, buffer_length, length_result);
    }

  private:
    static uint64_t Magnitude(int64_t v) {
        const uint64_t mask = 0 - (static_cast<uint64_t>(v) >> 63);
        return (static_cast<uint64_t>(v) ^ mask) - mask;
    }

    // CopyWhole for any value and buffer. Out of line, so the registers it needs are not saved on
    // the quick road.
    [[gnu::noinline]] int CopyAnyWhole(char* buffer, int32_t buffer_length, int32_t& length_result) const {
        const size_t size = Size();
        if (buffer_length <= 0 || size >= static_cast<size_t>(buffer_length)) {
            length_result = 0;
            return kNotConverted;
        }
        if (buffer != nullptr) {
            if (!WriteWord(buffer, buffer_length, size)) {
                WriteBefore(buffer + size);
                buffer[size] = '\0';
            }
        }
        length_result = static_cast<int32_t>(size);
        return kConverted;
    }

#ifdef __SIZEOF_INT128__
    // The room WriteTen needs: one 16-byte piece, little-endian.
    static constexpr int32_t kTenRoom = 16;

    static void StoreSixteen(char* at, uint64_t low, uint64_t high) {
#ifdef __SSE2__
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                         _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(low)),
                                            _mm_cvtsi64_si128(static_cast<long long>(high))));
#else
        std::memcpy(at, &low, sizeof low);
        std::memcpy(at + 8, &high, sizeof high);
#endif
    }
    static constexpr bool kTenApplies = std::endian::native == std::endian::little;

    // A value below 2^32 (at most ten digits) into a buffer of at least kTenRoom bytes. Its ten
    // digits with leading zeros are made in registers, the leading zeros shifted out, and what is
    // left stored in one 16-byte piece whose bytes after the text are zero, the first of them the
    // terminator. No branch depends on the value: signs and lengths that vary from row to row, as
    // they do in most columns, cost no mispredicted jumps.
    static int WriteTen(uint64_t sign, uint32_t m, char* buffer, int32_t& length_result) {
        const size_t digits = Digits(m | 1); // the same count as m's, and 1 for 0, without a test
        const uint32_t high = m / 100000000;
        const uint64_t low = EightDigits(m - high * 100000000);
        const uint64_t high_text = 0x3030 + (high / 10) + ((high % 10) << 8);
        // The ten characters, first in the lowest byte; shifted so the first digit comes first.
        const unsigned __int128 ten =
            static_cast<unsigned __int128>(high_text) | (static_cast<unsigned __int128>(low) << 16);
        // Then the sign before them when there is one, so one 16-byte store writes the whole text:
        // the application reads it back at once, and a read that spans two stores must wait.
        const unsigned __int128 text = ((ten >> (8 * (10 - digits))) << (8 * sign)) | (sign * '-');
        StoreSixteen(buffer, static_cast<uint64_t>(text), static_cast<uint64_t>(text >> 64));
        length_result = static_cast<int32_t>(sign + digits);
        return kConverted;
    }
#endif

    // The text of a value of up to ten digits (size characters with the sign, which fit the buffer)
    // stored in one 8-byte piece for its last eight digits, the digits made in a register: those
    // of each half, pair and digit apart by multiplications (each lane's quotient never reaches the
    // next lane). With fewer than eight digits the leading zeros are shifted out, so zero bytes
    // follow the digits, which needs eight bytes of room after the sign. False when it does not
    // apply (nothing written).
    bool WriteWord(char* buffer, int32_t buffer_length, size_t size) const {
        if constexpr (std::endian::native != std::endian::little)
            return false;
        const size_t sign = negative_ ? 1 : 0;
        const size_t digits = size - sign;
        if (digits > 10 || (digits < 8 && static_cast<size_t>(buffer_length) < sign + 8))
            return false;
        char* p = buffer;
        if (negative_)
            *p++ = '-';
        uint64_t low = magnitude_;
        if (digits > 8) {
            const auto high = static_cast<uint32_t>(magnitude_ / 100000000);
            low = magnitude_ % 100000000;
            if (digits == 10)
                Pair(p, high);
            else
                *p = static_cast<char>('0' + high);
            p += digits - 8;
        }
        const uint64_t text = EightDigits(static_cast<uint32_t>(low)) >> (digits < 8 ? 8 * (8 - digits) : 0);
        std::memcpy(p, &text, sizeof text);
        p[digits < 8 ? digits : 8] = '\0';
        return true;
    }
    // The eight digits of v (below 10^8, leading zeros kept) as characters in memory order.
    static uint64_t EightDigits(uint32_t v) {
        uint64_t y = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
        uint64_t z = ((y * 10486) >> 20) & 0x0000007F0000007Full;
        y = z | ((y - z * 100) << 16);
        z = ((y * 103) >> 10) & 0x000F000F000F000Full;
        y = z | ((y - z * 10) << 8);
        return y + 0x3030303030303030ull;
    }
    // The digits of m: the bit length gives the count or one less, and one comparison tells.
    static size_t Digits(uint64_t m) {
        static constexpr auto kPowers = [] {
            std::array<uint64_t, 20> powers{};
            uint64_t power = 1;
            for (uint64_t& p : powers) {
                p = power;
                power *= 10; // past 10^19 it wraps, unused
            }
            return powers;
        }();
        if (m == 0)
            return 1;
        const auto below = static_cast<size_t>(((64 - __builtin_clzll(m)) * 1233) >> 12);
        return below + (m >= kPowers[below] ? 1 : 0);
    }
    static void Pair(char* at, uint32_t two_digits) {
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536"
            "37383940414243444546474849505152535455565758596061626364656667686970717273"
            "7475767778798081828384858687888990919293949596979899";
        std::memcpy(at, kPairs + 2 * two_digits, 2);
    }

    bool negative_;
    uint64_t magnitude_;
};

// A packed decimal's text with the significant digits of every number's text, rounded half away
// from zero on its own decimal digits, so no binary fraction changes a digit.
size_t PackedDecimalText(const DecimalValue& value, char* field, size_t size, int& integer_chars) {
    char all[16];
    for (int i = 0; i < 8; ++i) {
        all[i] = static_cast<char>('0' + ((value.high >> (28 - 4 * i)) & 0x0F));
        all[8 + i] = static_cast<char>('0' + ((value.low >> (28 - 4 * i)) & 0x0F));
    }
    size_t first = 0;
    while (first < sizeof all && all[first] == '0')
        ++first;
    char* digits = all + first;
    size_t count = sizeof all - first;
    int whole = static_cast<int>(count) + value.exponent;
    if (count > static_cast<size_t>(kNumberTextDigits)) {
        const bool up = digits[kNumberTextDigits] >= '5';
        count = kNumberTextDigits;
        if (up) {
            size_t i = count;
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i > 0) {
                ++digits[i - 1];
            } else {
                // 99...9 rounded up: one digit more before the point, the digit string "1".
                digits[0] = '1';
                count = 1;
                ++whole;
            }
        }
    }
    return DigitsToDecimalText(value.sign == 1, digits, count, whole, field, size, integer_chars);
}

} // namespace

// ---- BIT, TINYINT, SMALLINT, INTEGER

LoadStatus ExactResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    // Another length is a value of another type than the column's description (a double's eight
    // bytes in an INTEGER column): refused, not cut to the column's width.
    if (size != width_)
        return LoadStatus::BadValue;
    // Copies of a fixed size, one per width: a value of every row passes here.
    if (is_bit_) {
        bytes_[0] = bytes[0];
        value_ = bytes_[0];
    } else if (width_ == 1) {
        bytes_[0] = bytes[0];
        value_ = static_cast<int8_t>(bytes_[0]);
    } else if (width_ == 2) {
        std::memcpy(bytes_, bytes, 2);
        int16_t v;
        std::memcpy(&v, bytes_, sizeof v);
        value_ = v;
    } else {
        KeepFour(bytes);
    }
    return LoadStatus::Loaded;
}

int ExactResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    int32_t ignored = 0;
    return CopyBinaryPiece(buffer, buffer_length, bytes_, width_, 0, ignored);
}

int ExactResultColumn::ToNumber(NumericCType type, void* target, int32_t& length_result) {
    return StoreExact(value_, is_bit_, type, target, length_result);
}

int ExactResultColumn::WholeBytes(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyWholeBytes(buffer, buffer_length, bytes_, static_cast<int32_t>(width_), length_result);
}

int BitResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyWholeText(buffer, buffer_length, value_ != 0 ? "1" : "0", length_result);
}

int BitResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return WholeBytes(buffer, buffer_length, length_result);
}

int TinyintResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    char text[24];
    const IntegerText integer(value_);
    const char* begin = integer.WriteBefore(text + sizeof text);
    return CopyCharPiece(buffer, buffer_length, begin, static_cast<uint32_t>(text + sizeof text - begin),
                         delivered_count, length_result);
}

int TinyintResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyBinaryPiece(buffer, buffer_length, bytes_, 1, delivered_count, length_result);
}

int SmallintResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return IntegerText(value_).CopyWhole(buffer, buffer_length, length_result);
}

int SmallintResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return WholeBytes(buffer, buffer_length, length_result);
}

int IntegerResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return IntegerText(value_).CopyWhole(buffer, buffer_length, length_result);
}

// SetData's load of a 4-byte value and ToCChar, without the calls between them.
int IntegerResultColumn::LoadText(const uint8_t* bytes, uint32_t size, char* buffer, int32_t buffer_length,
                                  int32_t& length_result) {
    if (size != 4)
        return kNotLoaded;
    return IntegerText(KeepFour(bytes)).CopyWhole(buffer, buffer_length, length_result);
}

int IntegerResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return WholeBytes(buffer, buffer_length, length_result);
}

// ---- BIGINT

LoadStatus BigintResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    return LoadFixed(value_, bytes, size);
}

int BigintResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    return CopyHeld(value_, buffer, buffer_length);
}

int BigintResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return IntegerText(value_.Negative(), value_.Magnitude()).CopyWhole(buffer, buffer_length, length_result);
}

int BigintResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    // The magnitude with the top bit as the sign.
    const uint64_t bits = value_.Magnitude() | (value_.Negative() ? uint64_t{1} << 63 : 0);
    return CopyWholeBytes(buffer, buffer_length, &bits, sizeof bits, length_result);
}

int BigintResultColumn::ToNumber(NumericCType type, void* target, int32_t& length_result) {
    const uint64_t m = value_.Magnitude();
    const bool negative = value_.Negative();
    // ±m where it fits the signed type (m below its bound), m where the value is not negative.
    auto signed_within = [&](uint64_t bound) -> int {
        if (m >= bound)
            return kNotConverted;
        const int64_t v = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
        return StoreIntegerBits(type, static_cast<uint64_t>(v), target, length_result);
    };
    auto unsigned_up_to = [&](uint64_t last) -> int {
        if (negative || m > last)
            return kNotConverted;
        return StoreIntegerBits(type, m, target, length_result);
    };
    switch (type) {
    case NumericCType::Bit:
        return unsigned_up_to(1);
    case NumericCType::Tinyint:
        return signed_within(128);
    case NumericCType::UTinyint:
        return unsigned_up_to(255);
    case NumericCType::Short:
        return signed_within(32768);
    case NumericCType::UShort:
        return unsigned_up_to(65535);
    case NumericCType::Long:
        return signed_within(uint64_t{1} << 31);
    case NumericCType::ULong:
        return unsigned_up_to(0xFFFFFFFFu);
    case NumericCType::SBigint:
        return signed_within(uint64_t{1} << 63);
    case NumericCType::UBigint:
        return unsigned_up_to(UINT64_MAX);
    default: {
        const double d = negative ? -static_cast<double>(m) : static_cast<double>(m);
        return StoreFloating(d, FloatRule{false, true}, type, target, length_result);
    }
    }
}

// ---- REAL, FLOAT, NUMERIC

int FloatingResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    return DecimalTextToCChar(Value(), buffer, buffer_length, length_result);
}

int FloatingResultColumn::ToNumber(NumericCType type, void* target, int32_t& length_result) {
    return StoreFloating(Value(), FloatRule{}, type, target, length_result);
}

LoadStatus RealResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    return LoadFixed(value_, bytes, size);
}

int RealResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    return CopyHeld(value_, buffer, buffer_length);
}

int RealResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyWholeBytes(buffer, buffer_length, &value_, sizeof value_, length_result);
}

LoadStatus FloatResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    return LoadFixed(value_, bytes, size);
}

int FloatResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    return CopyHeld(value_, buffer, buffer_length);
}

int FloatResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyWholeBytes(buffer, buffer_length, &value_, sizeof value_, length_result);
}

LoadStatus NumericResultColumn::SetData(const uint8_t* bytes, uint32_t size) {
    if (size != DecimalValue::kReceivedSize || !value_.FromReceived(bytes))
        return LoadStatus::BadValue;
    return LoadStatus::Loaded;
}

int32_t NumericResultColumn::DisplaySize() const {
    const uint32_t size = descriptor->ColumnSize();
    return size > INT32_MAX - 2 ? INT32_MAX : static_cast<int32_t>(size) + 2;
}

int NumericResultColumn::CopyData(void* buffer, int32_t buffer_length) {
    return CopyHeld(value_, buffer, buffer_length);
}

int NumericResultColumn::ToCChar(char* buffer, int32_t buffer_length, int32_t& length_result) {
    char text[kDecimalTextField];
    int integer_chars = 0;
    const size_t n = PackedDecimalText(value_, text, sizeof text, integer_chars);
    return DecimalTextToCChar(text, n, integer_chars, buffer, buffer_length, length_result);
}

double NumericResultColumn::ConvertToDouble() const {
    if (dbg_active())
        dbg_printf('A', 3, "NumericResultColumn::ConvertToDouble()");
    return value_.ToDouble();
}

int NumericResultColumn::ToCBinary(void* buffer, int32_t buffer_length, int32_t& length_result) {
    return CopyWholeBytes(buffer, buffer_length, &value_, sizeof value_, length_result);
}

} // namespace vrexdrv
