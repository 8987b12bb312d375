// zvdbsrv scans: the field selection of a scan context (a window of a set's elements and a
// bitmap over it) and the writing of one record's selected elements in their wire form.
//
// Elements are numbered from 0 over the set's record, one per element of an array item. Records
// are held in the host's byte order; numbers (I, K, E of 2, 4 or 8 bytes) go out in the server's
// byte order through the reply codec, everything else as it stands.
//
// Single-threaded: used by the poll loop only.
#pragma once

#include <cstdint>
#include <vector>

#include "dbclient/buffer.h"
#include "zvdbsrv/schema.h"

struct ZvScanSelection {
  int set = 0;                  // 0-based
  int offs = 0, cnt = 0;        // window of elements
  std::vector<uint8_t> bitmap;  // (cnt + 7) / 8 bytes
  uint32_t rec_size = 0;        // bytes of the selected elements
};

// Checks the window against the set and computes rec_size. False when the window passes the
// set's elements or the bitmap is shorter than the window needs.
bool zv_scan_make_selection(const ZvSchema& schema, int set, int offs, int cnt, const uint8_t* bitmap,
                            size_t bitmap_len, ZvScanSelection& out);

// Appends the selected elements of rec (the set's record in host form) to the reply.
void zv_scan_put_elements(Buffer* b, const ZvSchema& schema, const ZvScanSelection& sel, const uint8_t* rec);

// True for item types whose elements are numbers in byte order.
bool zv_scan_is_number(char type, int size);
