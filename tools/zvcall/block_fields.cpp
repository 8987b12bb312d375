// Reading and writing single fields of the call block: header words, descriptors in either
// layout, and the elements the host wrote back, each checked against the block's size.
#include <cstring>

#include "zvcall/zvcall.h"

namespace zvcall {

// Moves single values between the caller and the shared block at offsets taken from
// layout_offsets, so the same code serves both layouts. Header words and descriptors pass through
// set_u32 and get_u32, which compare offset with size_ before subtracting, so the subtraction
// cannot wrap. Reading a value back starts from the descriptor as the block now holds it:
// element_offset turns its address into a checked block offset, and the typed getters copy from
// there or return ZV_ERR_ARGUMENT.
void CallBlock::set_u32(size_t offset, uint32_t value) {
    if (map_ != nullptr && offset <= size_ && size_ - offset >= 4)
        std::memcpy(map_ + offset, &value, 4);
}

uint32_t CallBlock::get_u32(size_t offset) const {
    uint32_t value = 0;
    if (map_ != nullptr && offset <= size_ && size_ - offset >= 4)
        std::memcpy(&value, map_ + offset, 4);
    return value;
}

void CallBlock::set_argc(int32_t argc) {
    set_u32(layout_offsets(layout_).argc, static_cast<uint32_t>(argc));
}

int32_t CallBlock::argc() const {
    return static_cast<int32_t>(get_u32(layout_offsets(layout_).argc));
}

int32_t CallBlock::result() const {
    return static_cast<int32_t>(get_u32(layout_offsets(layout_).result));
}

int CallBlock::set_descriptor(int index, const Descriptor& d) {
    if (map_ == nullptr || index < 0 || index >= ZV_MAX_DESCRIPTORS)
        return ZV_ERR_ARGUMENT;
    const LayoutOffsets& lo = layout_offsets(layout_);
    size_t at = lo.descriptors + static_cast<size_t>(index) * lo.descriptor_size;
    // Clears the bytes that no field covers, such as the last four of a 64-bit descriptor, so
    // nothing of an earlier call stays there.
    std::memset(map_ + at, 0, lo.descriptor_size);
    set_u32(at + lo.d_type, static_cast<uint32_t>(d.type));
    set_u32(at + lo.d_byref, static_cast<uint32_t>(d.byref));
    std::memcpy(map_ + at + lo.d_ptr, &d.ptr, lo.d_ptr_width);
    set_u32(at + lo.d_maxlen, d.maxlen);
    set_u32(at + lo.d_elsz, d.elsz);
    set_u32(at + lo.d_elcnt, d.elcnt);
    return ZV_OK;
}

Descriptor CallBlock::descriptor(int index) const {
    Descriptor d;
    if (map_ == nullptr || index < 0 || index >= ZV_MAX_DESCRIPTORS)
        return d;
    const LayoutOffsets& lo = layout_offsets(layout_);
    size_t at = lo.descriptors + static_cast<size_t>(index) * lo.descriptor_size;
    d.type = static_cast<int32_t>(get_u32(at + lo.d_type));
    d.byref = static_cast<int32_t>(get_u32(at + lo.d_byref));
    // d.ptr starts at zero, so the 4-byte copy of the 32-bit layout leaves its upper half zero.
    std::memcpy(&d.ptr, map_ + at + lo.d_ptr, lo.d_ptr_width);
    d.maxlen = get_u32(at + lo.d_maxlen);
    d.elsz = get_u32(at + lo.d_elsz);
    d.elcnt = get_u32(at + lo.d_elcnt);
    return d;
}

bool CallBlock::byref(int index) const {
    return descriptor(index).byref != 0;
}

size_t CallBlock::element_offset(int index, uint32_t element, size_t width) const {
    Descriptor d = descriptor(index);
    if (map_ == nullptr || element >= d.elcnt)
        return SIZE_MAX;
    // The host finds elements relative to the base we wrote; so do we.
    uint64_t offset = d.ptr - address_of(0);
    // The 32-bit layout keeps only the low half of the address, so the difference is right only
    // modulo 2^32. With base 0x7f0012340000 and a stored 0x12340100, the cut to 32 bits gives
    // 0x100.
    if (layout_ == Layout::Bits32)
        offset = static_cast<uint32_t>(offset);
    uint64_t stride = static_cast<uint64_t>(d.elsz) * 4;
    // Dividing first keeps element * stride from overflowing. With size_ 262144, offset 262000 and
    // stride 8 the quotient is 18: element 19 stops here, while element 18 gives at = 262144 and
    // fails the width test below. With a stride of zero, every element lies at offset.
    if (offset >= size_ || (stride != 0 && element > (size_ - offset) / stride))
        return SIZE_MAX;
    uint64_t at = offset + element * stride;
    if (at > size_ || size_ - at < width)
        return SIZE_MAX;
    return static_cast<size_t>(at);
}

int CallBlock::get_int(int index, uint32_t element, int32_t* out) const {
    size_t at = element_offset(index, element, 4);
    if (at == SIZE_MAX)
        return ZV_ERR_ARGUMENT;
    std::memcpy(out, map_ + at, 4);
    return ZV_OK;
}

int CallBlock::get_decimal(int index, uint32_t element, rpt::Decimal* out) const {
    size_t at = element_offset(index, element, sizeof(rpt::Decimal));
    if (at == SIZE_MAX)
        return ZV_ERR_ARGUMENT;
    std::memcpy(out, map_ + at, sizeof(rpt::Decimal));
    return ZV_OK;
}

int CallBlock::get_real(int index, uint32_t element, double* out) const {
    rpt::Decimal d;
    if (int rc = get_decimal(index, element, &d); rc != ZV_OK)
        return rc;
    if (!rpt::dec_is_valid(d) || rpt::dec_is_null(d))
        return ZV_ERR_ARGUMENT;
    rpt::dec_to_double(d, out);
    return ZV_OK;
}

int CallBlock::get_string(int index, uint32_t element, std::string* out) const {
    size_t at = element_offset(index, element, 4);
    if (at == SIZE_MAX)
        return ZV_ERR_ARGUMENT;
    uint32_t len;
    std::memcpy(&len, map_ + at, 4);
    // element_offset has already found room for the 4 length bytes, so size_ - at - 4 cannot wrap.
    if (len > descriptor(index).maxlen || size_ - at - 4 < len)
        return ZV_ERR_ARGUMENT;
    out->assign(reinterpret_cast<const char*>(map_ + at + 4), len);
    return ZV_OK;
}

} // namespace zvcall
