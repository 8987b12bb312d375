// zvdbsrv scans by key: segments, comparison and selection (see scan_keys.h).
#include "zvdbsrv/scan_keys.h"

#include <algorithm>

#include "zvdbsrv/element_order.h"
#include "zvdbsrv/letters.h"
#include "zvdbsrv/scan_select.h"
#include "zvdbsrv/store.h"

namespace {

// Selects and orders a set's records by key. A key is described by ZvKeySegment entries, each a
// byte range of the record with its type, built from a single item or from an index.
// zv_key_compare walks the segments and the key bytes side by side, comparing whole numbers as
// numbers and the rest bytewise. zv_key_select uses it twice: to filter the records listed by
// zv_scan_live_records, and to sort those that remain.
int compare_bytes(const uint8_t* a, const uint8_t* b, size_t n, bool nocase) {
    for (size_t i = 0; i < n; ++i) {
        int x = a[i], y = b[i];
        if (nocase) {
            x = zv_upper(static_cast<unsigned char>(x));
            y = zv_upper(static_cast<unsigned char>(y));
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

int item_pos_in_set(const ZvSet& s, int item) {
    auto at = std::find(s.items.begin(), s.items.end(), item);
    return at == s.items.end() ? -1 : static_cast<int>(at - s.items.begin());
}

// Items lie in the record without gaps, in set order: after items of 4x1 and 2x10 bytes, the third
// starts at 24.
int record_offset(const ZvSchema& schema, const ZvSet& s, int pos) {
    int off = 0;
    for (int i = 0; i < pos; ++i) {
        const ZvItem& it = schema.items[static_cast<size_t>(s.items[static_cast<size_t>(i)])];
        off += it.size * it.count;
    }
    return off;
}

} // namespace

bool zv_key_segments_item(const ZvSchema& schema, int set, int item, std::vector<ZvKeySegment>& out) {
    const ZvSet& s = schema.sets[static_cast<size_t>(set)];
    const int pos = item_pos_in_set(s, item);
    if (pos < 0)
        return false;
    const ZvItem& it = schema.items[static_cast<size_t>(item)];
    // The segment spans one element, not the whole item: with size 4 and count 3, only the first 4
    // bytes take part.
    out.assign(1, ZvKeySegment{record_offset(schema, s, pos), it.size, it.type,
                               zv_scan_is_number(it.type, it.size), false});
    return true;
}

// Segments keep the index's order. On false, out may already hold the segments before the missing
// item, so the result must be checked before using it.
bool zv_key_segments_index(const ZvSchema& schema, int set, int index, std::vector<ZvKeySegment>& out) {
    const ZvSet& s = schema.sets[static_cast<size_t>(set)];
    const ZvIndex& x = schema.indexes[static_cast<size_t>(index)];
    out.clear();
    for (const ZvSegment& seg : x.segs) {
        const int pos = item_pos_in_set(s, seg.item);
        if (pos < 0)
            return false;
        const ZvItem& it = schema.items[static_cast<size_t>(seg.item)];
        const int item_len = it.size * it.count;
        // Segments are clipped to the item: offset 16 and length 10 on a 20-byte item give begin
        // 16 and len 4. An offset past the end gives length 0.
        const int begin = std::min(seg.offset, item_len);
        const int len = std::min(seg.length, item_len - begin);
        // Numeric comparison needs a complete element, so a segment that covers only part of one,
        // or more than one, is compared as bytes.
        const bool number = zv_scan_is_number(it.type, it.size) && begin == 0 && len == it.size;
        const bool chars = it.type == 'X' || it.type == 'U';
        out.push_back({record_offset(schema, s, pos) + begin, len, it.type, number,
                       chars && (x.attribute & 0x10) != 0});
    }
    return true;
}

// The sign tells where the record stands relative to the key. A key shorter than the segments
// compares only as far as it goes: "SMI" equals a field starting with "SMITH", and an empty key
// equals everything.
int zv_key_compare(const std::vector<ZvKeySegment>& segs, const uint8_t* rec, const uint8_t* key, size_t n) {
    size_t used = 0;
    for (const ZvKeySegment& s : segs) {
        if (used >= n)
            break;
        const size_t len = std::min(static_cast<size_t>(s.length), n - used);
        const uint8_t* field = rec + s.pos;
        // A number cut short by the end of the key falls back to bytes, as zv_compare_element is
        // given the full segment length.
        const int c = s.number && len == static_cast<size_t>(s.length)
                          ? zv_compare_element(s.type, s.length, field, key + used)
                          : compare_bytes(field, key + used, len, s.nocase);
        if (c != 0)
            return c;
        used += len;
    }
    return 0;
}

std::vector<uint32_t> zv_scan_live_records(const ZvStore& store, int set) {
    std::vector<uint32_t> out;
    const uint32_t live = store.live_records(set);
    out.reserve(live);
    // Numbers start at 1 and the result is ascending. The search ends once the live count is
    // reached; r != 0 stops it if the counter wraps round first.
    for (uint32_t r = 1; out.size() < live && r != 0; ++r)
        if (store.record(set, r) != nullptr)
            out.push_back(r);
    return out;
}

bool zv_key_select(const ZvStore& store, int set, const std::vector<ZvKeySegment>& segs, int relop,
                   const std::string& key, std::vector<uint32_t>& out) {
    if (relop < 0 || relop > 6)
        return false;
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    out.clear();
    for (uint32_t r : zv_scan_live_records(store, set)) {
        // Relop 0 or an empty key keeps every live record, though the sort below still applies.
        // Relops 3 and 6 both mean equal. As short keys match by prefix, relop 5 with "SMI" leaves
        // "SMITH" out.
        if (relop != 0 && !key.empty()) {
            const int c = zv_key_compare(segs, store.record(set, r), k, key.size());
            const bool keep = relop == 1   ? c < 0
                              : relop == 2 ? c <= 0
                              : relop == 4 ? c >= 0
                              : relop == 5 ? c > 0
                                           : c == 0;
            if (!keep)
                continue;
        }
        out.push_back(r);
    }
    // Sort on each record's key bytes laid out segment after segment, compared segment-wise.
    std::vector<ZvKeySegment> laid = segs;
    int at = 0;
    // Positions in the record become positions in the packed key: segments at 40 (4 bytes) and 10
    // (6 bytes) move to 0 and 4.
    for (ZvKeySegment& s : laid) {
        s.pos = at;
        at += s.length;
    }
    std::vector<std::pair<std::string, uint32_t>> keyed;
    keyed.reserve(out.size());
    for (uint32_t r : out) {
        const char* rec = reinterpret_cast<const char*>(store.record(set, r));
        std::string kb;
        for (const ZvKeySegment& s : segs)
            kb.append(rec + s.pos, static_cast<size_t>(s.length));
        keyed.emplace_back(std::move(kb), r);
    }
    // Stable sorting leaves records with equal keys in ascending record number, the order they
    // were collected in.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return zv_key_compare(laid, reinterpret_cast<const uint8_t*>(a.first.data()),
                              reinterpret_cast<const uint8_t*>(b.first.data()), b.first.size()) < 0;
    });
    // keyed has one entry for each entry of out, so the sorted numbers overwrite it in place.
    for (size_t i = 0; i < keyed.size(); ++i)
        out[i] = keyed[i].second;
    return true;
}
