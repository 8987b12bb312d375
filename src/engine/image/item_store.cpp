// item_store: texts, integers and doubles into item elements.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/gdebug.h"
#include "engine/image/image_conv.h"
#include "engine/image/item_number.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/panic.h"

char item_type_letter(int type) {
    // The letters stand in the order of the ItemType codes; a new code needs its letter at the
    // same place and the range test below extended.
    static const char letters[] = "XUBIKEPZ";
    return type >= ItemType_X && type <= ItemType_Z ? letters[type - 1] : '?';
}

namespace {

int unable_to_convert(const ItemDesc& item) {
    // Returns the -1 of a failed store, so that callers can log and leave in one statement.
    gdebug_printf('K', 2, "ImageDb6::cvstr2db - unable to convert item '%s' type %c", item.name.c_str(),
                  item_type_letter(item.type));
    return -1;
}

void check_int_size(const ItemDesc& item, const char* who) {
    // A wrong size is a broken item, not a value that does not fit, hence a panic instead of -1.
    // host_int_put would write 8 bytes for it.
    if (item.size != 2 && item.size != 4 && item.size != 6 && item.size != 8)
        panic(who, __FILE__, __LINE__);
}

void check_float_size(const ItemDesc& item, const char* who) {
    if (item.size != 4 && item.size != 8)
        panic(who, __FILE__, __LINE__);
}

// The decimal magnitude mag with its sign into a packed or zoned element.
int store_digits(const ItemDesc& item, double mag, bool negative, void* dst) {
    // On -1 the element may already be partly overwritten, since the digits are written before the
    // fit is known.
    auto* out = static_cast<unsigned char*>(dst);
    bool ok = item.type == ItemType_P ? packed_put(mag, negative, out, item.size)
                                      : zoned_put(mag, negative, out, item.size);
    return ok ? 0 : -1;
}

} // namespace

int ImageConv::cvstr2db(const ItemDesc& item, const char* text, int length, void* dst, int room) {
    // Texts go into character items only; digits are not parsed into numeric ones.
    if (!item.is_char())
        return unable_to_convert(item);
    // room can lower the item size, and then only that many bytes are written. A longer text is
    // cut without an error: "ABCDEF" in 4 bytes stores "ABCD" and returns 0.
    int n = item.size < room ? item.size : room;
    int copied = length < n ? length : n;
    // A negative length counts as empty; cast to size_t it would become a huge copy.
    if (copied < 0)
        copied = 0;
    auto* out = static_cast<char*>(dst);
    if (item.type == ItemType_U)
        nls_upshift_n(out, text, static_cast<size_t>(copied));
    else
        std::memcpy(out, text, static_cast<size_t>(copied));
    std::memset(out + copied, item.type == ItemType_B ? 0 : ' ', static_cast<size_t>(n - copied));
    return 0;
}

int ImageConv::StoreInteger(const ItemDesc& item, int64_t v, void* dst, const char* who,
                            const char* text_what) {
    auto* out = static_cast<unsigned char*>(dst);
    // The common last step for integers, dates, times and timestamps. text_what names the value in
    // the log and also allows storing it as digits in a character item; with nullptr such an item
    // is refused.
    switch (item.type) {
    case ItemType_I:
    case ItemType_K:
        check_int_size(item, who);
        // Tested before the write, so a refused value leaves the element as it was.
        if (!host_int_fits(v, item.size))
            return -1;
        host_int_put(v, out, item.size);
        return 0;
    case ItemType_E:
        check_float_size(item, who);
        if (item.size == 4) {
            // A single holds integers exactly only up to 2^24; 16777217 is stored as 16777216.
            auto f = static_cast<float>(v);
            std::memcpy(out, &f, 4);
        } else {
            auto d = static_cast<double>(v);
            std::memcpy(out, &d, 8);
        }
        return 0;
    case ItemType_P:
    case ItemType_Z: {
        // The magnitude of INT64_MIN has no int64, but is exact as a double.
        double mag = v < 0 ? -static_cast<double>(v) : static_cast<double>(v);
        return store_digits(item, mag, v < 0, dst);
    }
    default:
        break;
    }
    if (text_what == nullptr)
        return unable_to_convert(item);
    // The longest int64 text has 20 characters with its sign, plus the zero byte.
    char text[24];
    int len = std::snprintf(text, sizeof text, "%" PRId64, v);
    // Digits are never cut as a text would be, because a shortened number is a different number.
    if (len > item.size) {
        gdebug_printf('K', 2, "%s - %s '%s' exceeds item '%s' size (%d bytes)", who, text_what, text,
                      item.name.c_str(), item.size);
        return -1;
    }
    // Left-aligned and filled to the full item size: 20240131 in a 10-byte X item is followed by
    // two blanks, which element_text strips on reading.
    std::memcpy(out, text, static_cast<size_t>(len));
    std::memset(out + len, item.type == ItemType_B ? 0 : ' ', static_cast<size_t>(item.size - len));
    return 0;
}

int ImageConv::cvint2db(const ItemDesc& item, const FieldInfo* /*def*/, int v, void* dst) {
    return StoreInteger(item, v, dst, "ImageDb6::cvint2db", nullptr);
}

int ImageConv::cvdbl2db(const ItemDesc& item, const FieldInfo* /*def*/, double x, void* dst) {
    auto* out = static_cast<unsigned char*>(dst);
    switch (item.type) {
    case ItemType_I:
    case ItemType_K: {
        check_int_size(item, "ImageDb6::cvdbl2db");
        // Bounds as doubles (exact powers of two); NaN fails both tests.
        double limit = std::ldexp(1.0, item.size * 8 - 1);
        // For size 2 the limit is 32768 and the highest value 32767. For size 8, 2^63 - 1 has no
        // double and would round up to 2^63, so the test is "less than the limit" instead.
        double highest = item.size == 8 ? limit : limit - 1;
        if (!(x >= -limit && (item.size == 8 ? x < highest : x <= highest)))
            return -1;
        // The range test has to come first: converting a double outside int64 is undefined.
        double t = std::trunc(x);
        host_int_put(static_cast<int64_t>(t), out, item.size);
        return 0;
    }
    case ItemType_E:
        check_float_size(item, "ImageDb6::cvdbl2db");
        if (item.size == 4) {
            // The bound is the largest finite float, so an infinity is refused. NaN compares false
            // and is stored as NaN.
            if (std::fabs(x) > 3.4028234663852886e38)
                return -1;
            auto f = static_cast<float>(x);
            std::memcpy(out, &f, 4);
        } else {
            std::memcpy(out, &x, 8);
        }
        return 0;
    case ItemType_P:
    case ItemType_Z:
        if (!std::isfinite(x))
            return -1;
        // The sign is taken after truncation, so -0.5 is stored as a positive zero and -12.7 as
        // -12.
        return store_digits(item, std::fabs(std::trunc(x)), std::trunc(x) < 0, dst);
    default:
        return unable_to_convert(item);
    }
}
