// item_read: item elements read as numbers, dates, times, timestamps and texts.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/c_number.h"
#include "engine/image/image_conv.h"
#include "engine/image/item_dates.h"
#include "engine/image/item_number.h"
#include "engine/util/panic.h"

namespace {

// Numeric element values: an integer, or a double for floating, packed and zoned elements.
struct ElementNumber {
    // Tells which of i and d holds the value. Packed and zoned reads leave i unset, so it must be
    // tested before either is used.
    bool is_int;
    int64_t i;
    double d;
};

// The value of a numeric element; false when packed or zoned bytes are not digits.
bool read_number(const ItemDesc& item, const void* src, const char* who, ElementNumber* out) {
    auto* in = static_cast<const unsigned char*>(src);
    switch (item.type) {
    case ItemType_I:
    case ItemType_K:
        // host_int_get would take an unknown size as 8 bytes, so the size is settled here.
        if (item.size != 2 && item.size != 4 && item.size != 6 && item.size != 8)
            panic(who, __FILE__, __LINE__);
        *out = {true, host_int_get(in, item.size), 0};
        return true;
    case ItemType_E:
        // Only a single goes through round_single; a double is taken bit for bit.
        if (item.size == 4) {
            float f;
            std::memcpy(&f, in, 4);
            *out = {false, 0, round_single(f)};
        } else if (item.size == 8) {
            double d;
            std::memcpy(&d, in, 8);
            *out = {false, 0, d};
        } else {
            panic(who, __FILE__, __LINE__);
        }
        return true;
    case ItemType_P:
        out->is_int = false;
        return packed_get(in, item.size, &out->d);
    case ItemType_Z:
        out->is_int = false;
        return zoned_get(in, item.size, &out->d);
    default:
        panic(who, __FILE__, __LINE__);
    }
}

// A number as an int: in range after truncation toward zero, else false.
bool number_to_int(const ElementNumber& n, int64_t* out) {
    // out is written even when the range test fails, so a caller must look at the result before
    // using it.
    if (n.is_int) {
        *out = n.i;
        return n.i >= INT_MIN && n.i <= INT_MAX;
    }
    // Truncation comes before the range test, so 2147483647.9 still passes as 2147483647.
    double t = std::trunc(n.d);
    if (!(t >= INT_MIN && t <= INT_MAX)) // NaN fails
        return false;
    *out = static_cast<int64_t>(t);
    return true;
}

// A character element as a NUL-terminated text without its trailing blanks and zero bytes.
std::string element_text(const ItemDesc& item, const void* src) {
    auto* in = static_cast<const char*>(src);
    // Blanks and zero bytes are trimmed in any mix, because raw byte items are filled with zeros
    // and other character items with blanks.
    int n = item.size;
    while (n > 0 && (in[n - 1] == ' ' || in[n - 1] == '\0'))
        --n;
    return std::string(in, static_cast<size_t>(n)).c_str(); // stops at an inner zero byte
}

} // namespace

bool ImageConv::StoredNumber(const ItemDesc& item, const void* src, const char* who, int64_t* n) {
    // Character items do not fail here: a blank one gives 0, which cvdb2date turns into a NULL
    // date. Numeric items fail on bad digits or a value outside int.
    if (item.is_char()) {
        std::string text = element_text(item, src);
        // An int64 has at most 19 digits. A longer text is cut, not refused.
        if (text.size() > 19)
            text.resize(19);
        errno = 0;
        long long v = std::strtoll(text.c_str(), nullptr, 10); // 0 without digits; saturates
        *n = v;
        return true;
    }
    ElementNumber num;
    return read_number(item, src, who, &num) && number_to_int(num, n);
}

bool ImageConv::cvdb2int(const ItemDesc& item, const void* src, int* out) {
    // The common integer items always fit: no range test.
    if (HostInt(item)) {
        *out = static_cast<int>(host_int_get(static_cast<const unsigned char*>(src), item.size));
        return true;
    }
    int64_t v;
    if (item.is_char()) {
        std::string text = element_text(item, src);
        char* end;
        // strtoll sets errno on overflow but does not clear it on success; an old ERANGE would
        // refuse a good number.
        errno = 0;
        long long parsed = std::strtoll(text.c_str(), &end, 10);
        // Unlike StoredNumber, a text without digits or out of range is refused. Characters after
        // the digits are ignored, so "12abc" gives 12.
        if (end == text.c_str() || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
            return false;
        *out = static_cast<int>(parsed);
        return true;
    }
    // Fractions are cut toward zero: 12.9 gives 12 and -12.9 gives -12.
    ElementNumber num;
    if (!read_number(item, src, "ImageDb6::cvdb2int", &num) || !number_to_int(num, &v))
        return false;
    *out = static_cast<int>(v);
    return true;
}

bool ImageConv::cvdb2dbl(const ItemDesc& item, const void* src, double* out) {
    if (item.is_char()) {
        std::string text = element_text(item, src);
        char* end;
        double d = strtod_c(text.c_str(), &end);
        // Only a text with no number at its start fails, so a blank item is a failure and not 0.
        if (end == text.c_str())
            return false;
        *out = d;
        return true;
    }
    ElementNumber num;
    if (!read_number(item, src, "ImageDb6::cvdb2dbl", &num))
        return false;
    *out = num.is_int ? static_cast<double>(num.i) : num.d;
    return true;
}

xtime_t ImageConv::cvdb2date(const ItemDesc& item, const void* src, int kind, int base) {
    int64_t n;
    if (!StoredNumber(item, src, "ImageDb6::cvdb2date", &n))
        return XTIME_NULL;
    // kind and base must be those the number was stored with. The text "20240131" read as YYMD
    // gives midnight of January 31, 2024.
    return db_to_date(kind, base, n);
}

bool ImageConv::cvdb2time(const ItemDesc& item, const void* src, int kind, xtime_t* out) {
    int64_t n;
    // Digits in a character item can exceed an int, which is what db_to_time takes; without the
    // test the cast would change the value. A stored 0 is midnight here, not NULL.
    if (!StoredNumber(item, src, "ImageDb6::cvdb2time", &n) || n < INT_MIN || n > INT_MAX)
        return false;
    *out = db_to_time(kind, static_cast<int>(n));
    return true;
}

xtime_t ImageConv::cvdb2datetime(const ItemDesc& item, const void* src) {
    int64_t n;
    // The number is the seconds themselves, with no storage kind applied. One outside the xtime_t
    // limits gives XTIME_NULL.
    if (!StoredNumber(item, src, "ImageDb6::cvdb2datetime", &n) || n < XTIME_MIN || n > XTIME_MAX)
        return XTIME_NULL;
    return n;
}

bool ImageConv::cvdb2str(const ItemDesc& item, const void* src, NumberText* scratch, const char** text,
                         int* length) {
    // The text of a character item is not copied: it points into src, lasts as long as that buffer
    // and need not end in a zero byte, so the length must be used. Number texts live in scratch
    // until it is used again.
    if (item.is_char()) {
        *text = static_cast<const char*>(src);
        *length = CharLength(*text, item.size);
        return true;
    }
    ElementNumber num;
    if (!read_number(item, src, "ImageDb6::cvdb2str", &num))
        return false;
    // Fifteen significant digits are what a double keeps of a decimal text, so 0.1 prints as 0.1
    // and not 0.10000000000000001.
    int n = num.is_int
                ? snprintf_c(scratch->text, sizeof scratch->text, "%lld", static_cast<long long>(num.i))
                : snprintf_c(scratch->text, sizeof scratch->text, "%.15g", num.d);
    *text = scratch->text;
    *length = n;
    return true;
}
