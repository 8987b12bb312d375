// The element base and the simple families (see element.h).
#include "server/proto/element.h"

#include "common/alloc_seam.h"
#include "common/bytes.h"
#include "common/gdebug.h"
#include "engine/util/hexdump.h"
#include "odbcproto/ids.h"
#include "odbcproto/values.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
// Longest element name (26) plus the longest suffix the elements pass, with room to spare.
char g_nameBuffer[160];

// The longest length the 16-bit form carries; 0xFFFF announces the 32-bit form.
constexpr uint16_t kLongLength = 0xFFFF;
} // namespace

// Two calls within one trace statement would both show the later name, so each trace line uses the
// result once, before asking for another. Text beyond 159 characters is cut off, still terminated.
const char* AbstractElement::Name(const char* suffix) const {
    std::snprintf(g_nameBuffer, sizeof g_nameBuffer, "%s%s", odbcproto::ElementName(ElementType()),
                  suffix ? suffix : "");
    return g_nameBuffer;
}

bool AbstractElement::Tracing() const {
    return IsTraceable() && gdebug_enabled(GDEBUG_DBCALL, 2);
}

// The signedness of V picks the format: an int16_t of -1 widens to int and prints as -1, while a
// uint32_t with all bits set prints as 4294967295.
template <class V, class W> void NumberElement<V, W>::TraceValue(const char* op) const {
    if constexpr (std::is_signed_v<V>)
        gdebug_printf(GDEBUG_DBCALL, 2, "%s%d", Name(op), static_cast<int>(value));
    else
        gdebug_printf(GDEBUG_DBCALL, 2, "%s%u", Name(op), static_cast<unsigned>(value));
}

// TraceValue has its body only in this source file, and the header declares these four
// instantiations extern. A new pair of types needs a line in both places, or its users will not
// link.
template class NumberElement<int32_t, uint16_t>;
template class NumberElement<int16_t, uint16_t>;
template class NumberElement<int32_t, uint32_t>;
template class NumberElement<uint32_t, uint32_t>;

void EnumeratedElement::TraceValue(const char* op) const {
    if (!odbcproto::HasValueNames(ElementType())) {
        NumberElement::TraceValue(op);
        return;
    }
    gdebug_printf(GDEBUG_DBCALL, 2, "%s%s", Name(op), odbcproto::ValueName(ElementType(), value));
}

bool MessageStringElement::GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    // Decoding moves a local cursor, so a failed read leaves cur at the start of the element.
    uint8_t* p = cur;
    uint16_t short_length;
    if (!WireGet16(p, end, codec, short_length))
        return false;
    uint32_t length = short_length;
    if (short_length == kLongLength && !WireGet32(p, end, codec, length))
        return false;
    if (WireRemaining(p, end) < length)
        return false;
    // The translation overwrites the bytes in the frame body itself, before they are copied. The
    // same string must not be decoded twice from one body, or its characters go through the table
    // twice.
    CharsetIn(p, length, codec);
    if (length == 0)
        value.Clear();
    else if (!value.SetString(p, length))
        return false;
    cur = p + length;
    if (Tracing())
        debug_hexdump(Name(".GetElement()"), value.Data(), value.Length());
    return true;
}

bool MessageStringElement::PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    const uint32_t length = value.Length();
    // This one check covers the length field and the text together, which is why the results of
    // the writes below are not looked at.
    if (WireRemaining(cur, end) < ElementSize())
        return false;
    // 65534 is the longest length sent in two bytes. A string of 65535 bytes already takes the
    // six-byte form, because 0xFFFF in the short field is the marker.
    if (length < kLongLength) {
        WirePut16(cur, end, codec, static_cast<uint16_t>(length));
    } else {
        WirePut16(cur, end, codec, kLongLength);
        WirePut32(cur, end, codec, length);
    }
    if (length) {
        std::memcpy(cur, value.Data(), length);
        // Only the copy in the reply is translated; value keeps the server's characters and can be
        // sent again.
        CharsetOut(cur, length, codec);
    }
    cur += length;
    if (Tracing())
        debug_hexdump(Name(".PutElement()"), value.Data(), length);
    return true;
}

bool SignedShortIntegerVectorElement::Set(const int16_t* numbers, uint16_t count) {
    // The count drops to zero first and is set again only at the end, so a failed allocation
    // leaves an empty vector.
    numElements_ = 0;
    if (count == 0)
        return true;
    if (count > capacity_) {
        value_.reset();
        capacity_ = 0;
        if (alloc_seam_fails())
            return false;
        value_.reset(new (std::nothrow) int16_t[count]);
        if (!value_)
            return false;
        capacity_ = count;
    }
    // Without numbers, Set only makes room and sets the count; GetElement uses this and then fills
    // every entry itself.
    if (numbers)
        std::memcpy(value_.get(), numbers, sizeof(int16_t) * count);
    numElements_ = count;
    return true;
}

int16_t SignedShortIntegerVectorElement::operator[](uint16_t index) const {
    assert(index < numElements_);
    return value_[index];
}

bool SignedShortIntegerVectorElement::GetElement(uint8_t*& cur, const uint8_t* end,
                                                 const ClientCodec& codec) {
    uint8_t* p = cur;
    uint16_t count;
    if (!WireGet16(p, end, codec, count))
        return false;
    // Checked before allocating, so a count of 65535 reserves memory only when its 131070 bytes
    // are really present.
    if (WireRemaining(p, end) < 2 * size_t{count})
        return false;
    if (!Set(nullptr, count))
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t n = 0;
        WireGet16(p, end, codec, n);
        value_[i] = static_cast<int16_t>(n);
    }
    cur = p;
    if (Tracing()) {
        if (count == 0)
            gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".GetElement()"));
        else
            gdebug_dump(Name(".GetElement()"), value_.get(), 2u * count);
    }
    return true;
}

bool SignedShortIntegerVectorElement::PutElement(uint8_t*& cur, const uint8_t* end,
                                                 const ClientCodec& codec) {
    if (WireRemaining(cur, end) < ElementSize())
        return false;
    uint8_t* start = cur;
    WirePut16(cur, end, codec, numElements_);
    for (uint16_t i = 0; i < numElements_; ++i)
        WirePut16(cur, end, codec, static_cast<uint16_t>(value_[i]));
    // This dump starts at the count and shows client byte order, whereas the one in GetElement
    // shows the decoded numbers without the count.
    if (Tracing())
        gdebug_dump(Name(".PutElement()"), start, static_cast<unsigned>(cur - start));
    return true;
}
