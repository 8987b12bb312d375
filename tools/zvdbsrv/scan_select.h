// zvdbsrv scans: the field selection of a scan context (a window of a set's elements and a
// bitmap over it) and the writing of one record's selected elements in their wire form.
//
// Elements are numbered from 0 over the set's record, one per element of an array item. Records
// are held in the host's byte order; numbers (I, K, E of 2, 4 or 8 bytes) go out in the server's
// byte order, everything else as it stands.
//
// The selection keeps a copy plan made once when the context is created: the selected bytes of
// a record as runs of (offset, length), so a record goes out as a few block copies rather than
// element by element. Two plans are kept: one that marks the number runs (reversed element by
// element when the wire's byte order is not the host's) and one that merges every adjacent run
// (used when no number needs reversing).
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <vector>

#include "zvdbsrv/schema.h"

struct ZvScanRun {
    uint32_t from = 0;   // offset in the record
    uint32_t length = 0; // bytes, a whole number of elements
    uint32_t number = 0; // element size of a run of numbers, 0 for bytes that go out as they stand
};

struct ZvScanSelection {
    int set = 0;                  // 0-based
    int offs = 0, cnt = 0;        // window of elements
    std::vector<uint8_t> bitmap;  // (cnt + 7) / 8 bytes
    uint32_t rec_size = 0;        // bytes of the selected elements
    std::vector<ZvScanRun> runs;  // copy plan with number runs marked
    std::vector<ZvScanRun> bytes; // copy plan of plain bytes, adjacent runs merged
};

// Checks the window against the set, computes rec_size and the copy plans. False when the
// window passes the set's elements or the bitmap is shorter than the window needs.
bool zv_scan_make_selection(const ZvSchema& schema, int set, int offs, int cnt, const uint8_t* bitmap,
                            size_t bitmap_len, ZvScanSelection& out);

// Writes the selected elements of rec (the set's record in host form) to dst, rec_size bytes;
// swap: numbers are reversed (the wire's byte order is not the host's).
void zv_scan_write_elements(uint8_t* dst, const ZvScanSelection& sel, const uint8_t* rec, bool swap);

// True for item types whose elements are numbers in byte order.
bool zv_scan_is_number(char type, int size);
