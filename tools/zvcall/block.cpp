// The call block: the shared segment with its header, the descriptors and the element area the
// arguments are written into, and the three events the host inherits with it.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipc.h"
#include "zvcall/zvcall.h"

namespace zvcall {

namespace {

// Builds the arguments of a call inside a shared memory segment. create() fills the header with
// the process id, the event descriptors and the mapping's address; begin() then empties the block
// for a call and adds the function name as the first descriptor. The add methods other than
// add_raw reserve room in the element area behind the descriptor table, copy their values there
// and append a descriptor with the address. next_ marks the end of the used area and is kept a
// multiple of four.
void close_fd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

size_t round_up4(size_t n) {
    return (n + 3) & ~static_cast<size_t>(3);
}

} // namespace

CallBlock::~CallBlock() {
    platform_shm_unmap(map_, size_);
    close_fd(shm_fd_);
    close_fd(exit_fd_);
    close_fd(reply_fd_);
    close_fd(call_fd_);
}

int CallBlock::fail(const char* what) {
    error_ = std::string(what) + ": " + std::strerror(errno);
    return ZV_ERR_SYSTEM;
}

int CallBlock::create(Layout layout, size_t size) {
    const LayoutOffsets& lo = layout_offsets(layout);
    size_t area = lo.descriptors + ZV_MAX_DESCRIPTORS * lo.descriptor_size;
    // The block must hold the header, the full descriptor table and at least 16 bytes of elements.
    // The upper limit exists because the header records the size in 32 bits.
    if (map_ != nullptr || size < area + 16 || size > UINT32_MAX) {
        error_ = "bad block size or block made twice";
        return ZV_ERR_ARGUMENT;
    }
    layout_ = layout;
    shm_fd_ = platform_shm_create(size);
    if (shm_fd_ < 0)
        return fail("segment");
    map_ = static_cast<uint8_t*>(platform_shm_map(shm_fd_, size));
    if (map_ == nullptr)
        return fail("mapping");
    size_ = size;
    exit_fd_ = platform_event_create();
    reply_fd_ = platform_event_create();
    call_fd_ = platform_event_create();
    if (exit_fd_ < 0 || reply_fd_ < 0 || call_fd_ < 0)
        return fail("event");
    std::memcpy(map_ + lo.magic, DLL_MAGIC, sizeof DLL_MAGIC);
    set_u32(lo.version, DLL_VERSION);
    set_u32(lo.pid, static_cast<uint32_t>(getpid()));
    set_u32(lo.exit_event, static_cast<uint32_t>(exit_fd_));
    set_u32(lo.reply_event, static_cast<uint32_t>(reply_fd_));
    set_u32(lo.call_event, static_cast<uint32_t>(call_fd_));
    uint64_t base = reinterpret_cast<uintptr_t>(map_);
    // The field is as wide as the layout says, so a four-byte field receives the low half of a
    // 64-bit address.
    std::memcpy(map_ + lo.base, &base, lo.base_width); // little-endian: the low bytes first
    set_u32(lo.shmsz, static_cast<uint32_t>(size));
    next_ = round_up4(area);
    set_argc(0);
    return ZV_OK;
}

// Addresses are those of this process's mapping. For Bits32 just the low half is kept:
// 0x7F0012345100 becomes 0x12345100.
uint64_t CallBlock::address_of(size_t offset) const {
    uint64_t base = reinterpret_cast<uintptr_t>(map_) + offset;
    return layout_ == Layout::Bits32 ? static_cast<uint32_t>(base) : base;
}

int CallBlock::begin(std::string_view function) {
    if (map_ == nullptr)
        return ZV_ERR_ARGUMENT;
    const LayoutOffsets& lo = layout_offsets(layout_);
    // Elements of the previous call are given up here and get overwritten, so addresses taken from
    // it no longer hold. The name goes in by value, with its own length as capacity.
    next_ = round_up4(lo.descriptors + ZV_MAX_DESCRIPTORS * lo.descriptor_size);
    std::memset(map_ + lo.descriptors, 0, ZV_MAX_DESCRIPTORS * lo.descriptor_size);
    set_argc(0);
    return add_string(function, static_cast<uint32_t>(function.size()), false);
}

int CallBlock::reserve(size_t stride, size_t count, size_t* offset) {
    if (map_ == nullptr)
        return ZV_ERR_ARGUMENT;
    // Dividing the free space avoids an overflow in stride * count. With 100 bytes free and a
    // stride of 12, eight elements fit and nine are refused.
    if (stride != 0 && count > (size_ - next_) / stride)
        return ZV_ERR_NO_ROOM;
    *offset = next_;
    next_ = round_up4(next_ + stride * count);
    if (next_ > size_)
        return ZV_ERR_NO_ROOM;
    // The block is reused from call to call, so the reserved part is zeroed here; otherwise old
    // bytes would show behind a text shorter than its capacity.
    std::memset(map_ + *offset, 0, stride * count);
    return ZV_OK;
}

int CallBlock::append(const Descriptor& d, int* index) {
    int at = argc();
    if (at < 0 || at >= ZV_MAX_DESCRIPTORS)
        return ZV_ERR_NO_ROOM;
    // The descriptor is written before the count that covers it is raised. When the table is full,
    // the elements already reserved stay unused until begin() resets next_.
    set_descriptor(at, d);
    set_argc(at + 1);
    if (index != nullptr)
        *index = at;
    return ZV_OK;
}

int CallBlock::add_raw(const Descriptor& d, int* index) {
    return append(d, index);
}

int CallBlock::add_ints(const std::vector<int32_t>& values, bool byref, int* index) {
    size_t at;
    if (int rc = reserve(4, values.size(), &at); rc != ZV_OK)
        return rc;
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    // The descriptor is still added, with a count of 0.
    if (!values.empty())
        std::memcpy(map_ + at, values.data(), values.size() * 4);
    // The element stride is given in four-byte words, hence 1 for an integer; the 0 before it is
    // the place where strings put their capacity.
    Descriptor d{DLL_INTEGER, byref ? 1 : 0, address_of(at), 0, 1, static_cast<uint32_t>(values.size())};
    return append(d, index);
}

int CallBlock::add_int(int32_t value, bool byref, int* index) {
    return add_ints({value}, byref, index);
}

namespace {

int decimals_of(const std::vector<double>& values, std::vector<rpt::Decimal>* out) {
    for (double v : values) {
        rpt::Decimal d;
        if (rpt::dec_from_double(v, &d) != rpt::DEC_OK)
            return ZV_ERR_ARGUMENT;
        out->push_back(d);
    }
    return ZV_OK;
}

} // namespace

int CallBlock::add_decimals(const std::vector<rpt::Decimal>& values, bool byref, int* index) {
    size_t at;
    if (int rc = reserve(sizeof(rpt::Decimal), values.size(), &at); rc != ZV_OK)
        return rc;
    if (!values.empty())
        std::memcpy(map_ + at, values.data(), values.size() * sizeof(rpt::Decimal));
    Descriptor d{DLL_REAL,
                 byref ? 1 : 0,
                 address_of(at),
                 0,
                 sizeof(rpt::Decimal) / 4,
                 static_cast<uint32_t>(values.size())};
    return append(d, index);
}

int CallBlock::add_reals(const std::vector<double>& values, bool byref, int* index) {
    std::vector<rpt::Decimal> decimals;
    // All values are converted before any room is reserved, so one that does not convert leaves
    // the block as it was.
    if (int rc = decimals_of(values, &decimals); rc != ZV_OK) {
        error_ = "a value that no decimal holds";
        return rc;
    }
    return add_decimals(decimals, byref, index);
}

int CallBlock::add_real(double value, bool byref, int* index) {
    return add_reals({value}, byref, index);
}

int CallBlock::add_decimal(const rpt::Decimal& value, bool byref, int* index) {
    return add_decimals({value}, byref, index);
}

int CallBlock::add_strings(const std::vector<std::string>& texts, uint32_t maxlen, bool byref, int* index) {
    for (const std::string& t : texts)
        if (t.size() > maxlen) {
            error_ = "a text longer than its capacity";
            return ZV_ERR_ARGUMENT;
        }
    // Each text takes a 4-byte length and its full capacity, rounded up to four: a maxlen of 10
    // gives 14, so 16 bytes, and the descriptor says 4 words.
    size_t stride = round_up4(4 + static_cast<size_t>(maxlen));
    size_t at;
    if (int rc = reserve(stride, texts.size(), &at); rc != ZV_OK)
        return rc;
    for (size_t i = 0; i < texts.size(); ++i) {
        uint32_t len = static_cast<uint32_t>(texts[i].size());
        // The length in front tells where a text ends. The length check above guarantees that the
        // copy stays within its own slot.
        std::memcpy(map_ + at + i * stride, &len, 4);
        std::memcpy(map_ + at + i * stride + 4, texts[i].data(), len);
    }
    Descriptor d{DLL_STRING,
                 byref ? 1 : 0,
                 address_of(at),
                 maxlen,
                 static_cast<uint32_t>(stride / 4),
                 static_cast<uint32_t>(texts.size())};
    return append(d, index);
}

int CallBlock::add_string(std::string_view text, uint32_t maxlen, bool byref, int* index) {
    return add_strings({std::string(text)}, maxlen, byref, index);
}

} // namespace zvcall
