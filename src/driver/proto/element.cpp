// Encoding, decoding and trace lines of the element value bases.
#include "driver/proto/element.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "driver/base/trace.h"
#include "driver/proto/wire.h"
#include "odbcproto/ids.h"
#include "odbcproto/values.h"

namespace vrexdrv {

namespace {

// One per thread: connections tracing on several threads never share a half-written name.
thread_local char g_nameBuffer[128];

} // namespace

// The old block is freed first, so bytes must not point into it. A size of 0 succeeds and leaves
// out null, so a null result alone does not mean failure. Null bytes with a size above 0 give a
// zeroed block.
bool alloc_copy(std::unique_ptr<uint8_t[]>& out, const void* bytes, uint32_t n) {
    out.reset();
    if (n == 0)
        return true;
    out = alloc_array<uint8_t>(n);
    if (!out)
        return false;
    if (bytes)
        std::memcpy(out.get(), bytes, n);
    else
        std::memset(out.get(), 0, n);
    return true;
}

// The bound is checked before the allocation, so a corrupt length cannot ask for more memory than
// the reply holds. The position moves only on success.
bool wire::GetBytes(const uint8_t*& position, const uint8_t* end, uint32_t n, std::unique_ptr<uint8_t[]>& out,
                    int32_t& kind) {
    if (!Fits(position, end, n)) {
        kind = FK_SHORT_REPLY;
        return false;
    }
    if (!alloc_copy(out, position, n)) {
        kind = FK_MEMORY;
        return false;
    }
    position += n;
    return true;
}

bool AbstractElement::IsTraceable(int) const {
    return true;
}

// A name longer than 127 characters is cut. The buffer is shared by all elements on the thread, so
// one trace call cannot use two names.
const char* AbstractElement::Name(const char* suffix) const {
    std::snprintf(g_nameBuffer, sizeof g_nameBuffer, "%s%s", odbcproto::ElementName(ElementType()), suffix);
    return g_nameBuffer;
}

// Trace code asks this before it formats a value, which keeps the values of untraceable elements
// out of the log.
bool AbstractElement::Tracing() const {
    return dbg_enabled('P', 2) && IsTraceable(2);
}

// The code travels as a signed 16-bit number and is widened with its sign, so the bytes FF FF give
// -1. It is not checked against the known codes, and a short reply leaves the old value in place.
int EnumeratedElement::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    int16_t code = 0;
    if (!wire::Get(position, end, code, kind))
        return 0;
    value = code;
    if (Tracing()) {
        dbg_printf('P', 2, "%s%d", Name(".GetEnumeratedElement()="), static_cast<int>(value));
        TraceValue(".GetElement()=");
    }
    return 1;
}

int EnumeratedElement::PutElement(uint8_t*& position, int32_t&) {
    if (Tracing())
        TraceValue(".PutElement()=");
    PutEnumeratedElement(position);
    return 1;
}

// Only the low 16 bits of the value are sent, so it must fit in a signed 16-bit number to come
// back unchanged.
void EnumeratedElement::PutEnumeratedElement(uint8_t*& position) const {
    wire::Put(position, static_cast<int16_t>(value));
    if (Tracing())
        dbg_printf('P', 2, "%s%d", Name(".PutEnumeratedElement()="), static_cast<int>(value));
}

const char* EnumeratedElement::ValueText() const {
    return odbcproto::ValueName(ElementType(), value);
}

void EnumeratedElement::TraceValue(const char* op) const {
    dbg_printf('P', 2, "%s%s", Name(op), ValueText());
}

template <class V>
int IntegerElement<V>::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    if (!wire::Get(position, end, value, kind))
        return 0;
    Trace(".GetElement()=");
    return 1;
}

template <class V> int IntegerElement<V>::PutElement(uint8_t*& position, int32_t&) {
    wire::Put(position, value);
    Trace(".PutElement()=");
    return 1;
}

// The format follows the type's sign, so an unsigned 4294967295 is not shown as -1.
template <class V> void IntegerElement<V>::Trace(const char* op) const {
    if (!this->Tracing())
        return;
    if constexpr (std::is_signed_v<V>)
        dbg_printf('P', 2, "%s%d", this->Name(op), static_cast<int>(value));
    else
        dbg_printf('P', 2, "%s%u", this->Name(op), static_cast<unsigned>(value));
}

// The member bodies are in this file and the header declares these three instances extern, so a
// new width needs a line in both places.
template class IntegerElement<int16_t>;
template class IntegerElement<int32_t>;
template class IntegerElement<uint32_t>;

// A 300-byte text arrives as the 16-bit length 300 and its bytes. One of 70000 bytes arrives as
// 0xFFFF, the 32-bit length 70000 and its bytes. When the text itself is short or cannot be
// stored, the position already stands past the length.
int MessageStringElement::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    uint16_t short_length = 0;
    if (!wire::Get(position, end, short_length, kind))
        return 0;
    uint32_t length = short_length;
    if (short_length == kLongMark && !wire::Get(position, end, length, kind))
        return 0;
    if (!wire::Fits(position, end, length)) {
        kind = FK_SHORT_REPLY;
        return 0;
    }
    // The reply body is far below 2 GiB, so a length that fits converts without loss.
    if (!value.SetString(reinterpret_cast<const char*>(position), static_cast<int32_t>(length))) {
        kind = FK_MEMORY;
        return 0;
    }
    position += length;
    if (Tracing())
        dbg_value('P', 2, Name(".GetElement()"), value.Text());
    return 1;
}

// The bytes written must match SizeOf, which ElementSize reports: 65534 bytes take a 2-byte head,
// while 65535 take 6, because that number is the mark itself.
int MessageStringElement::PutElement(uint8_t*& position, int32_t&) {
    const uint32_t length = value.Length();
    if (length < kLongMark) {
        wire::Put(position, static_cast<uint16_t>(length));
    } else {
        wire::Put(position, static_cast<uint16_t>(kLongMark));
        wire::Put(position, length);
    }
    wire::PutBytes(position, reinterpret_cast<const uint8_t*>(value.Buffer()), length);
    if (Tracing())
        dbg_value('P', 2, Name(".PutElement()"), value.Text());
    return 1;
}

int MessageStringElement::SetValue(const char* text) {
    return value.SetString(text);
}

int MessageStringElement::SetValue(const String& text) {
    return value.SetString(text);
}

// The vector is emptied first and the count is set only once the values are in place, so a failed
// decode leaves it empty and the count never exceeds the array.
int SignedShortIntegerVectorElement::GetElement(const uint8_t*& position, const uint8_t* end, int32_t& kind) {
    values.reset();
    numElements = 0;
    uint16_t count = 0;
    if (!wire::Get(position, end, count, kind))
        return 0;
    // The count has 16 bits, so the size is at most 131070 bytes and the product cannot overflow.
    if (!wire::Fits(position, end, 2u * count)) {
        kind = FK_SHORT_REPLY;
        return 0;
    }
    if (count) {
        values = alloc_array<int16_t>(count);
        if (!values) {
            kind = FK_MEMORY;
            return 0;
        }
        std::memcpy(values.get(), position, 2u * count);
        position += 2u * count;
    }
    numElements = count;
    if (Tracing()) {
        if (count)
            dbg_dump(Name(".GetElement()"), values.get(), 2u * count);
        else
            dbg_printf('P', 2, "%s", Name(".GetElement()"));
    }
    return 1;
}

int SignedShortIntegerVectorElement::PutElement(uint8_t*& position, int32_t&) {
    uint8_t* start = position;
    wire::Put(position, numElements);
    wire::PutBytes(position, reinterpret_cast<const uint8_t*>(values.get()), 2u * numElements);
    // This dump starts at the count, while the decoding dump shows the values alone.
    if (Tracing())
        dbg_dump(Name(".PutElement()"), start, static_cast<unsigned>(position - start));
    return 1;
}

// The old values are dropped even when the allocation fails, and none are carried over to the new
// size.
int SignedShortIntegerVectorElement::Resize(uint16_t n) {
    values.reset();
    numElements = 0;
    if (n == 0)
        return 1;
    values = alloc_array<int16_t>(n);
    if (!values)
        return 0;
    numElements = n;
    return 1;
}

// A build with asserts stops on a bad index; one without them ignores the write.
void SignedShortIntegerVectorElement::SetAt(int16_t v, uint16_t idx) {
    assert(idx < numElements && "idx < numElements");
    if (idx < numElements)
        values[idx] = v;
}

} // namespace vrexdrv
