// zvdbsrv scans: field selections and element output (see scan_select.h).
#include "zvdbsrv/scan_select.h"

namespace {

bool bit_set(const ZvScanSelection& sel, int element) {
  const int bit = element - sel.offs;
  return bit >= 0 && bit < sel.cnt && ((sel.bitmap[static_cast<size_t>(bit / 8)] >> (bit % 8)) & 1);
}

}  // namespace

bool zv_scan_is_number(char type, int size) {
  return (type == 'I' || type == 'K' || type == 'E') && (size == 2 || size == 4 || size == 8);
}

bool zv_scan_make_selection(const ZvSchema& schema, int set, int offs, int cnt, const uint8_t* bitmap,
                            size_t bitmap_len, ZvScanSelection& out) {
  const ZvSet& s = schema.sets[static_cast<size_t>(set)];
  int64_t elements = 0;
  for (int item : s.items) elements += schema.items[static_cast<size_t>(item)].count;
  if (offs < 0 || cnt < 0 || int64_t{offs} + cnt > elements) return false;
  if (bitmap_len != static_cast<size_t>((cnt + 7) / 8)) return false;
  out = ZvScanSelection{};
  out.set = set;
  out.offs = offs;
  out.cnt = cnt;
  out.bitmap.assign(bitmap, bitmap + bitmap_len);
  int element = 0;
  for (int item : s.items) {
    const ZvItem& it = schema.items[static_cast<size_t>(item)];
    for (int e = 0; e < it.count; ++e, ++element)
      if (bit_set(out, element)) out.rec_size += static_cast<uint32_t>(it.size);
  }
  return true;
}

void zv_scan_put_elements(Buffer* b, const ZvSchema& schema, const ZvScanSelection& sel, const uint8_t* rec) {
  const ZvSet& s = schema.sets[static_cast<size_t>(sel.set)];
  int element = 0;
  size_t at = 0;
  for (int item : s.items) {
    const ZvItem& it = schema.items[static_cast<size_t>(item)];
    for (int e = 0; e < it.count; ++e, ++element, at += static_cast<size_t>(it.size)) {
      if (!bit_set(sel, element) || it.size == 0) continue;
      uint8_t* dst = Buffer_Put_raw(b, static_cast<uint32_t>(it.size));
      if (dst == nullptr) return;  // the send latch is set; the caller sees it
      if (zv_scan_is_number(it.type, it.size)) Buffer_CopyNumber(b, dst, rec + at, static_cast<uint32_t>(it.size));
      else std::copy(rec + at, rec + at + it.size, dst);
    }
  }
}
