// FetchData and ParameterData (see element_data.h).
#include "server/proto/element_data.h"

#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "server/proto/value_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// A new buffer of size bytes (none for 0); false when it cannot be allocated.
bool new_buffer(std::unique_ptr<uint8_t[]>& out, uint32_t size) {
    // The old buffer is released before the new one is requested, so out is empty after a failure
    // as well as for size 0. A source pointer must not point into it.
    out.reset();
    if (size == 0)
        return true;
    if (alloc_seam_fails())
        return false;
    out.reset(new (std::nothrow) uint8_t[size]);
    return out != nullptr;
}

// The low bytes of value, n of them, in the client's order at p (advanced); the caller has checked
// that they fit.
void store_unchecked(uint8_t*& p, uint32_t value, int n, bool little) {
    // For value 0x0102 and n = 2, little stores 02 01 and the other order stores 01 02.
    for (int i = 0; i < n; ++i)
        p[little ? i : n - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    p += n;
}

} // namespace

bool FetchData::ConvertDataGet(int32_t sqlType, uint8_t* data, uint32_t length, const ClientCodec& codec) {
    // Any result other than Converted counts as a refusal, which ParameterData::GetElement records
    // rather than failing the decode.
    return ConvertValueIn(sqlType, data, length, codec) == ConvertResult::Converted;
}

void FetchData::ConvertDataPut(int32_t sqlType, uint8_t* data, uint32_t length, const ClientCodec& codec) {
    // Only a type the conversion does not know panics; other results return normally, with the
    // bytes as ConvertValueOut left them.
    if (ConvertValueOut(sqlType, data, length, codec) == ConvertResult::UnknownType)
        PANIC("FetchData::ConvertDataPut()");
}

bool FetchData::SetDataNew(uint16_t column, const void* source, uint32_t size, bool isNull, int32_t sqlType,
                           uint32_t capacity) {
    // A NULL, or a value the kept buffer cannot hold: the old buffer goes first.
    column_ = column;
    // All fields are reset before allocating, so if that fails data_ is null and length_ is 0, and
    // nothing still refers to the released buffer.
    sqlType_ = sqlType;
    nullFlag_ = isNull;
    held_ = false;
    owned_.reset();
    capacity_ = 0;
    data_ = nullptr;
    length_ = 0;
    // The caller may reserve more than this value needs: size 10 with capacity 200 allocates 200
    // bytes. A NULL allocates nothing, whatever capacity asks for.
    const uint32_t want = std::max(size, capacity);
    if (isNull || want == 0)
        return true; // an empty value owns no buffer
    if (!new_buffer(owned_, want))
        return false;
    capacity_ = want;
    return SetData(column, source, size, false, sqlType); // now fits
}

// Only the pointer is stored, so the caller's bytes must stay valid and unchanged until the
// element has been encoded. Any owned buffer is released here, so data must not point into it.
bool FetchData::SetDataRef(uint16_t column, const void* data, uint32_t size, bool isNull, int32_t sqlType) {
    owned_.reset();
    capacity_ = 0;
    column_ = column;
    sqlType_ = sqlType;
    nullFlag_ = isNull;
    held_ = false;
    data_ = isNull ? nullptr : static_cast<const uint8_t*>(data);
    length_ = isNull ? 0 : size;
    return true;
}

void FetchData::Trace(const char* op, const uint8_t* wire) const {
    char title[256];
    // Name's shared buffer is copied into title first, so later Name calls cannot alter the
    // heading. wire must be the element's first byte, since ElementSize() bytes are dumped from
    // there.
    std::snprintf(title, sizeof title, "%s column=%u, nullFlag=%d, length=%u", Name(op), column_,
                  nullFlag_ ? 1 : 0, length_);
    gdebug_dump(title, wire, static_cast<unsigned>(ElementSize()));
}

bool FetchData::GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    uint8_t* p = cur;
    uint16_t column;
    uint8_t null_flag;
    uint32_t length;
    if (!WireGet16(p, end, codec, column) || !WireGet8(p, end, null_flag) ||
        !WireGet32(p, end, codec, length))
        return false;
    if (WireRemaining(p, end) < length)
        return false;
    // The value goes into a separate buffer first; if that allocation fails, the element still
    // holds its previous value and cur has not moved.
    std::unique_ptr<uint8_t[]> copy;
    if (!new_buffer(copy, length))
        return false;
    // The bytes are kept as they arrived, because this wire form carries column, null flag and
    // length but no type to convert by. sqlType_ is left as it was.
    if (length)
        std::memcpy(copy.get(), p, length);
    owned_ = std::move(copy);
    capacity_ = length;
    held_ = false;
    data_ = owned_.get();
    column_ = column;
    nullFlag_ = null_flag != 0;
    length_ = length;
    if (Tracing())
        Trace(".GetElement()", cur);
    cur = p + length;
    return true;
}

bool FetchData::PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    return Put(cur, end, codec, Tracing());
}

bool FetchData::PutConverted(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, bool trace) {
    if (WireRemaining(cur, end) < ElementSize())
        return false;
    // The whole element fits: the fixed fields are stored without checking each again.
    uint8_t* start = cur;
    const bool little = codec.byteOrder == 'L';
    store_unchecked(cur, column_, 2, little);
    *cur++ = nullFlag_ ? 1 : 0;
    store_unchecked(cur, length_, 4, little);
    if (length_) {
        // Conversion works on the copy in the reply, so data_, which may be the caller's own
        // memory, is never altered.
        std::memcpy(cur, data_, length_);
        // A client of the server's own order and characters needs no conversion: once the type is
        // known to the table, its later values go out as they are.
        if (sqlType_ != sentType_ || !ConvertOutIsIdentity(codec)) {
            // With an identity codec and sentType_ at type A, a first value of type B still comes
            // through here, so an unknown type panics. sentType_ then becomes B and the next B is
            // only copied.
            ConvertDataPut(sqlType_, cur, length_, codec);
            sentType_ = sqlType_;
        }
    }
    cur += length_;
    if (trace)
        Trace(".PutElement()", start);
    return true;
}

bool ParameterData::Set(uint16_t number, int32_t sqlType, bool isNull, const void* data, uint32_t length) {
    // A failure here has already dropped the old bytes, so length_ goes to 0 to match, while
    // number, type and flags keep their earlier values.
    if (!new_buffer(data_, length)) {
        length_ = 0;
        return false;
    }
    if (length)
        std::memcpy(data_.get(), data, length);
    number_ = number;
    sqlType_ = sqlType;
    nullFlag_ = isNull;
    refused_ = false;
    length_ = length;
    return true;
}

void ParameterData::Trace(const char* op, const uint8_t* wire) const {
    char title[256];
    std::snprintf(title, sizeof title, "%s #%u type=%s, nullFlag=%d, length=%u", Name(op), number_,
                  TypeElement::ValueName(sqlType_), nullFlag_ ? 1 : 0, length_);
    gdebug_dump(title, wire, static_cast<unsigned>(ElementSize()));
}

bool ParameterData::GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    uint8_t* p = cur;
    uint16_t number;
    uint16_t type;
    uint8_t null_flag;
    uint32_t length;
    if (!WireGet16(p, end, codec, number) || !WireGet16(p, end, codec, type) ||
        !WireGet8(p, end, null_flag) || !WireGet32(p, end, codec, length))
        return false;
    if (WireRemaining(p, end) < length)
        return false;
    // The cast to a signed 16-bit number restores negative types: 0xFFFF on the wire becomes -1 in
    // sqlType_.
    if (!Set(number, static_cast<int16_t>(type), null_flag != 0, p, length))
        return false;
    // A value that cannot be converted does not fail the decode: refused_ marks it and cur still
    // moves past it, so the following elements are read from the right place. Conversion changes
    // the element's own copy, so the trace below shows the bytes as received.
    refused_ = !FetchData::ConvertDataGet(sqlType_, data_.get(), length_, codec);
    if (Tracing())
        Trace(".GetElement()", cur);
    cur = p + length;
    return true;
}

bool ParameterData::PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    if (WireRemaining(cur, end) < ElementSize())
        return false;
    uint8_t* start = cur;
    WirePut16(cur, end, codec, number_);
    WirePut16(cur, end, codec, static_cast<uint16_t>(sqlType_));
    WirePut8(cur, end, nullFlag_ ? 1 : 0);
    WirePut32(cur, end, codec, length_);
    if (length_) {
        std::memcpy(cur, data_.get(), length_);
        // Unlike FetchData, no last type is remembered here, so every non-empty value goes through
        // the conversion, in the reply and not in data_.
        FetchData::ConvertDataPut(sqlType_, cur, length_, codec);
    }
    cur += length_;
    if (Tracing())
        Trace(".PutElement()", start);
    return true;
}
