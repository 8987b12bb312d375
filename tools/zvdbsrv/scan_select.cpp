// zvdbsrv scans: field selections, their copy plans and element output (see scan_select.h).
#include "zvdbsrv/scan_select.h"

#include <algorithm>
#include <cstring>

namespace {

// Walks the set's elements in record order, asks bit_set about each one and lets add_run append it
// to two copy plans; writing a record then follows one plan without looking at the bitmap. Bits
// count from sel.offs, lowest bit of a byte first: with offs 3, element 12 is bit 9, which is bit
// 1 of bitmap byte 1.
bool bit_set(const ZvScanSelection& sel, int element) {
    const int bit = element - sel.offs;
    return bit >= 0 && bit < sel.cnt && ((sel.bitmap[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1);
}

// Adds one element to a plan, extending the last run when it continues it with the same kind.
void add_run(std::vector<ZvScanRun>& plan, uint32_t from, uint32_t length, uint32_t number) {
    if (!plan.empty()) {
        ZvScanRun& last = plan.back();
        // Two neighbouring 4-byte numbers at 0 and 4 become one run of 8 with number 4. A gap or a
        // different number size starts a new run.
        if (last.from + last.length == from && last.number == number) {
            last.length += length;
            return;
        }
    }
    plan.push_back(ZvScanRun{from, length, number});
}

} // namespace

bool zv_scan_is_number(char type, int size) {
    return (type == 'I' || type == 'K' || type == 'E') && (size == 2 || size == 4 || size == 8);
}

bool zv_scan_make_selection(const ZvSchema& schema, int set, int offs, int cnt, const uint8_t* bitmap,
                            size_t bitmap_len, ZvScanSelection& out) {
    const ZvSet& s = schema.sets[static_cast<size_t>(set)];
    int64_t elements = 0;
    for (int item : s.items)
        elements += schema.items[static_cast<size_t>(item)].count;
    if (offs < 0 || cnt < 0 || int64_t{offs} + cnt > elements)
        return false;
    if (bitmap_len != static_cast<size_t>((cnt + 7) / 8))
        return false;
    out = ZvScanSelection{};
    out.set = set;
    out.offs = offs;
    out.cnt = cnt;
    out.bitmap.assign(bitmap, bitmap + bitmap_len);
    int element = 0;
    uint32_t at = 0;
    for (int item : s.items) {
        const ZvItem& it = schema.items[static_cast<size_t>(item)];
        const uint32_t size = static_cast<uint32_t>(it.size);
        const uint32_t number = zv_scan_is_number(it.type, it.size) ? size : 0;
        // element and at move on for unselected elements too, so at remains the true offset in the
        // record.
        for (int e = 0; e < it.count; ++e, ++element, at += size) {
            if (!bit_set(out, element) || size == 0)
                continue;
            out.rec_size += size;
            add_run(out.runs, at, size, number);
            add_run(out.bytes, at, size, 0);
        }
    }
    return true;
}

void zv_scan_write_elements(uint8_t* dst, const ZvScanSelection& sel, const uint8_t* rec, bool swap) {
    for (const ZvScanRun& run : swap ? sel.runs : sel.bytes) {
        std::memcpy(dst, rec + run.from, run.length);
        // Reverses in dst after the copy, so the stored record keeps its host form. A run of 8
        // with number 4 is reversed as two groups of 4.
        if (run.number != 0 && swap)
            for (uint32_t e = 0; e < run.length; e += run.number)
                std::reverse(dst + e, dst + e + run.number);
        dst += run.length;
    }
}
