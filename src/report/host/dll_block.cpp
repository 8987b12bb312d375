// Reading the shared call block with every caller's field checked against the mapping.
#include "report/host/dll_block.h"

#include <cstring>

namespace rpt {

DllHost dll_host;

const char* dll_type_name(int type) {
    switch (type) {
    case DLL_INTEGER:
        return "INTEGER";
    case DLL_REAL:
        return "REAL";
    case DLL_STRING:
        return "STRING";
    default:
        return "???";
    }
}

void dll_attach(uint8_t* view, size_t size, int bits) {
    dll_host.view = view;
    dll_host.size = view == nullptr ? 0 : size;
    dll_host.layout = bits == 64 ? &DLL_LAYOUT64 : &DLL_LAYOUT32;
}

namespace {

bool inside(uint64_t offset, uint64_t length) {
    return offset <= dll_host.size && length <= dll_host.size - offset;
}

} // namespace

uint32_t dll_get_u32(size_t offset) {
    uint32_t v = 0;
    if (dll_host.view != nullptr && inside(offset, 4))
        memcpy(&v, dll_host.view + offset, 4);
    return v;
}

void dll_put_u32(size_t offset, uint32_t value) {
    if (dll_host.view != nullptr && inside(offset, 4))
        memcpy(dll_host.view + offset, &value, 4);
}

uint32_t dll_base() {
    return dll_get_u32(dll_host.layout->bits == 64 ? DLL_OFS_BASE64 : DLL_OFS_BASE32);
}

int dll_arg_count() {
    return static_cast<int32_t>(dll_get_u32(dll_host.layout->argc));
}

bool dll_descriptors_fit(int argc) {
    if (argc < 0)
        return false;
    const DllLayout& l = *dll_host.layout;
    return inside(l.descriptors, static_cast<uint64_t>(argc) * l.descriptor_size);
}

namespace {

// Offset of descriptor index, or SIZE_MAX when it is out of range or outside the block.
size_t descriptor_offset(int index) {
    int argc = dll_arg_count();
    if (index < 0 || index >= argc || !dll_descriptors_fit(index + 1))
        return SIZE_MAX;
    return dll_host.layout->descriptors + static_cast<size_t>(index) * dll_host.layout->descriptor_size;
}

// Bytes one element of the type needs within its stride; 0 for an unknown type.
uint64_t element_need(int type, uint32_t maxlen) {
    switch (type) {
    case DLL_INTEGER:
        return 4;
    case DLL_REAL:
        return 12;
    case DLL_STRING:
        return 4 + static_cast<uint64_t>(maxlen);
    default:
        return 0;
    }
}

} // namespace

DllArg dll_get_arg(int index) {
    DllArg a;
    size_t d = descriptor_offset(index);
    if (d == SIZE_MAX)
        return a;
    const DllLayout& l = *dll_host.layout;
    a.type = static_cast<int32_t>(dll_get_u32(d + DLL_D_TYPE));
    a.byref = static_cast<int32_t>(dll_get_u32(d + DLL_D_BYREF));
    a.ptr = dll_get_u32(d + l.d_ptr); // little-endian: the low word comes first in either width
    a.maxlen = dll_get_u32(d + l.d_maxlen);
    a.elsz = dll_get_u32(d + l.d_elsz);
    a.elcnt = dll_get_u32(d + l.d_elcnt);
    a.offset = static_cast<int32_t>(a.ptr - dll_base());
    uint64_t need = element_need(a.type, a.maxlen);
    uint64_t stride = a.stride();
    // Division, not multiplication: elsz and elcnt are the caller's and their product may overflow.
    uint64_t offset = static_cast<uint64_t>(a.offset);
    if (a.offset >= 0 && need != 0 && a.elcnt >= 1 && need <= stride && offset <= dll_host.size &&
        a.elcnt <= (dll_host.size - offset) / stride)
        a.address = dll_host.view + a.offset;
    return a;
}

int dll_clear_arg_flag(int index) {
    size_t d = descriptor_offset(index);
    if (d == SIZE_MAX)
        return -1;
    dll_put_u32(d + DLL_D_BYREF, 0);
    return 0;
}

void dll_set_result(int32_t result) {
    dll_put_u32(dll_host.layout->result, static_cast<uint32_t>(result));
}

} // namespace rpt
