// A call block in this process's memory, laid out by hand from the layouts' offsets (written here
// on their own, so a wrong offset in the host shows), and the host's dispatcher run on it.
//
// Threads: one test at a time (the host's state is process-wide).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "report/decimal/decimal.h"
#include "report/host/dll_block.h"
#include "report/host/dllif.h"

namespace vrexdll_test {

// The caller's address of the block: descriptors point at base + offset.
inline constexpr uint32_t kBase = 0x40000000;

struct RawDesc {
    int32_t type = 0;
    int32_t byref = 0;
    uint32_t ptr = 0;
    uint32_t maxlen = 0;
    uint32_t elsz = 0;
    uint32_t elcnt = 0;
};

class MemBlock {
  public:
    explicit MemBlock(int bits, size_t size = 16384) : bits_(bits), bytes_(size, 0) {
        memcpy(bytes_.data(), "ZV.DLL\0\0", 8);
        put(8, 0x101);
        put(base_offset(), kBase); // base (the 64-bit field's high word stays 0)
        put(bits == 64 ? 44 : 36, static_cast<uint32_t>(size));
    }

    size_t desc_offset(int i) const {
        return (bits_ == 64 ? 64 : 52) + static_cast<size_t>(i) * (bits_ == 64 ? 32 : 24);
    }
    size_t base_offset() const { return bits_ == 64 ? 32 : 28; }
    size_t argc_offset() const { return bits_ == 64 ? 60 : 48; }
    size_t result_offset() const { return bits_ == 64 ? 40 : 32; }

    // Starts a call: descriptor 0 is the name, the element area empty.
    void begin(const std::string& function) {
        next_ = 4096;
        argc_ = 0;
        add_string(function, static_cast<uint32_t>(function.size()), false);
    }

    // Room for count elements of stride bytes; returns the offset.
    size_t reserve(size_t stride, size_t count) {
        size_t at = next_;
        next_ += (stride * count + 3) & ~size_t(3);
        return at;
    }

    int add_raw(const RawDesc& d) {
        set_desc(argc_, d);
        put(argc_offset(), static_cast<uint32_t>(++argc_));
        return argc_ - 1;
    }
    void set_desc(int i, const RawDesc& d) {
        size_t o = desc_offset(i);
        put(o, static_cast<uint32_t>(d.type));
        put(o + 4, static_cast<uint32_t>(d.byref));
        put(o + 8, d.ptr);
        put(o + (bits_ == 64 ? 16 : 12), d.maxlen);
        put(o + (bits_ == 64 ? 20 : 16), d.elsz);
        put(o + (bits_ == 64 ? 24 : 20), d.elcnt);
    }
    RawDesc desc(int i) const {
        size_t o = desc_offset(i);
        return {static_cast<int32_t>(get(o)),
                static_cast<int32_t>(get(o + 4)),
                get(o + 8),
                get(o + (bits_ == 64 ? 16 : 12)),
                get(o + (bits_ == 64 ? 20 : 16)),
                get(o + (bits_ == 64 ? 24 : 20))};
    }

    int add_ints(const std::vector<int32_t>& values, bool byref) {
        size_t at = reserve(4, values.size());
        for (size_t e = 0; e < values.size(); ++e)
            put(at + 4 * e, static_cast<uint32_t>(values[e]));
        return add_raw(
            {1, byref, kBase + static_cast<uint32_t>(at), 0, 1, static_cast<uint32_t>(values.size())});
    }
    int add_int(int32_t v, bool byref) { return add_ints({v}, byref); }

    int add_decimals(const std::vector<rpt::Decimal>& values, bool byref) {
        size_t at = reserve(12, values.size());
        for (size_t e = 0; e < values.size(); ++e)
            memcpy(&bytes_[at + 12 * e], &values[e], 12);
        return add_raw(
            {2, byref, kBase + static_cast<uint32_t>(at), 0, 3, static_cast<uint32_t>(values.size())});
    }
    int add_real(double v, bool byref) {
        rpt::Decimal d;
        rpt::dec_from_double(v, &d);
        return add_decimals({d}, byref);
    }

    // Strings of maxlen bytes each, the stride rounded up to whole 4-byte units.
    int add_strings(const std::vector<std::string>& texts, uint32_t maxlen, bool byref) {
        uint32_t elsz = (4 + maxlen + 3) / 4;
        size_t at = reserve(elsz * 4, texts.size());
        for (size_t e = 0; e < texts.size(); ++e) {
            size_t el = at + e * elsz * 4;
            put(el, static_cast<uint32_t>(texts[e].size()));
            memcpy(&bytes_[el + 4], texts[e].data(), texts[e].size());
        }
        return add_raw(
            {3, byref, kBase + static_cast<uint32_t>(at), maxlen, elsz, static_cast<uint32_t>(texts.size())});
    }
    int add_string(const std::string& text, uint32_t maxlen, bool byref) {
        return add_strings({text}, maxlen, byref);
    }

    // Runs the call on this block (the first mapped bytes of it, as if the mapping were that
    // small); the result as the host stored it.
    int32_t call(size_t mapped = SIZE_MAX) {
        rpt::dll_attach(bytes_.data(), mapped < bytes_.size() ? mapped : bytes_.size(), bits_);
        rpt::dll_set_result(rpt::dllif_call()); // as the wait loop stores it
        int32_t stored = static_cast<int32_t>(get(result_offset()));
        rpt::dll_attach(nullptr, 0, bits_);
        return stored;
    }

    size_t element(int i, uint32_t e) const {
        RawDesc d = desc(i);
        return (d.ptr - get(base_offset())) + static_cast<size_t>(e) * d.elsz * 4;
    }
    int32_t int_at(int i, uint32_t e = 0) const { return static_cast<int32_t>(get(element(i, e))); }
    rpt::Decimal dec_at(int i, uint32_t e = 0) const {
        rpt::Decimal d;
        memcpy(&d, &bytes_[element(i, e)], 12);
        return d;
    }
    // The text as the length field says (cut at maxlen, which the caller's side would report).
    std::string str_at(int i, uint32_t e = 0) const {
        size_t el = element(i, e);
        uint32_t n = get(el);
        uint32_t maxlen = desc(i).maxlen;
        return std::string(reinterpret_cast<const char*>(&bytes_[el + 4]), n > maxlen ? maxlen : n);
    }
    uint32_t length_at(int i, uint32_t e = 0) const { return get(element(i, e)); }

    void put(size_t o, uint32_t v) { memcpy(&bytes_[o], &v, 4); }
    uint32_t get(size_t o) const {
        uint32_t v;
        memcpy(&v, &bytes_[o], 4);
        return v;
    }
    void set_argc(int32_t n) { put(argc_offset(), static_cast<uint32_t>(n)); }
    size_t size() const { return bytes_.size(); }
    int bits() const { return bits_; }

  private:
    int bits_;
    std::vector<uint8_t> bytes_;
    size_t next_ = 4096;
    int argc_ = 0;
};

} // namespace vrexdll_test
