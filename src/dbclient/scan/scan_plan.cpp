// Record scans: the unpacking plan of a field selection (see scan_plan.h).
#include "dbclient/scan/scan_plan.h"

#include <algorithm>
#include <cstring>

#include "dbclient/control/settings.h"
#include "dbclient/schema/root_global.h"

namespace {

// Reduces a field selection to byte runs once, so that records can then be converted without
// looking at the schema again. idb__scan_make_plan adds up the selected elements and notes the
// stretches whose bytes may need work. idb__scan_forms compares the settings and charsets with
// those the buffer holds, and idb__scan_convert applies plan and forms together to a record
// already copied into place.
char kind_of(int32_t type) {
    switch (type) {
    case 'I':
    case 'K':
        return 'I';
    case 'E':
        return 'E';
    case 'U':
    case 'X':
        return 'T';
    default:
        return 0; // B, P, Z: bytes as they stand
    }
}

// elem must not be 0 or the loop would never advance; the plan ensures this by leaving out
// elements of size 0. With length 8 and elem 4, bytes 1 2 3 4 5 6 7 8 become 4 3 2 1 8 7 6 5.
void reverse_elements(uint8_t* p, uint32_t length, uint32_t elem) {
    for (uint32_t e = 0; e + elem <= length; e += elem)
        std::reverse(p + e, p + e + elem);
}

} // namespace

bool idb__scan_make_plan(const idb_global* g, const idb_set& set, int offs, int cnt, const uint8_t* bitmap,
                         idb_scan_plan& out) {
    int64_t elements = 0;
    for (int32_t pos : set.items)
        elements += g->items[static_cast<size_t>(pos)].count;
    // A negative offset or count names no elements: refused like a window past the end.
    if (offs < 0 || cnt < 0 || int64_t{offs} + cnt > elements)
        return false;
    out = idb_scan_plan{};
    // Only the elements of the window are visited: items before it are skipped whole.
    int64_t first = 0; // element number of the item's first element
    for (int32_t pos : set.items) {
        const idb_item& item = g->items[static_cast<size_t>(pos)];
        const uint32_t size = static_cast<uint32_t>(item.size);
        const char kind = kind_of(item.type);
        // Clips the item to the window: with first 4, count 3, offs 5 and cnt 10, elements 5 and 6
        // are visited. An item outside the window gives from >= to, and the loop does not run.
        const int64_t from = std::max<int64_t>(first, offs),
                      to = std::min<int64_t>(first + item.count, int64_t{offs} + cnt);
        first += item.count;
        for (int64_t element = from; element < to; ++element) {
            const int64_t bit = element - offs;
            if (!((bitmap[bit / 8] >> (bit % 8)) & 1) || size == 0)
                continue;
            const auto at = static_cast<uint32_t>(out.size);
            out.size += size;
            if (kind == 0)
                continue;
            if (!out.fixes.empty()) {
                idb_scan_fix& last = out.fixes.back();
                // Three adjacent 4-byte integers make one run of length 12 with elem 4. A selected
                // byte item between them moves at past the end of the run, so a new one starts.
                if (last.kind == kind && last.elem == size && last.at + last.length == at) {
                    last.length += size;
                    continue;
                }
            }
            out.fixes.push_back(idb_scan_fix{at, size, size, kind});
        }
    }
    out.made = true;
    return true;
}

idb_scan_forms idb__scan_forms(const Buffer* b) {
    const idb_settings& s = idb__settings();
    idb_scan_forms f;
    f.swap_int = s.int_byteorder != b->remote_byte_order;
    f.swap_real = s.ieee_byteorder != b->remote_byte_order;
    f.map_text = b->remote_charset != b->local_charset;
    return f;
}

int idb__scan_convert(Buffer* b, const idb_scan_plan& plan, const idb_scan_forms& forms, uint8_t* rec) {
    if (!forms.any())
        return 0;
    for (const idb_scan_fix& f : plan.fixes) {
        uint8_t* p = rec + f.at;
        if ((f.kind == 'I' && forms.swap_int) || (f.kind == 'E' && forms.swap_real)) {
            reverse_elements(p, f.length, f.elem);
        } else if (f.kind == 'T' && forms.map_text && Buffer_MapRemoteCharset(b, p, f.length) != 0) {
            b->recv_decode_failed = -1;
            return -1;
        }
    }
    return 0;
}
