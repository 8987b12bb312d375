// Record scans: the unpacking plan of a scan context's field selection, made once when the
// context is created. A selected record arrives as its selected elements back to back, in the
// same layout the caller's area takes, so a record is one block copy; the plan lists the runs
// that still need converting after it: numbers (reversed element by element when the caller's
// byte order is not the server's) and characters (mapped when the charsets differ). With nothing
// to convert the copy is all.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>
#include <vector>

#include "dbproto/buffer.h"

struct idb_global;
struct idb_set;

// A run of selected elements of one kind, at its offset within the record's selected bytes.
struct idb_scan_fix {
    uint32_t at = 0;
    uint32_t length = 0; // bytes, a whole number of elements
    uint32_t elem = 0;   // bytes of one element
    char kind = 0;       // 'I' integers (I, K), 'E' reals, 'T' characters (U, X)
};

struct idb_scan_plan {
    bool made = false;
    uint64_t size = 0;               // bytes of one record's selected elements
    std::vector<idb_scan_fix> fixes; // adjacent elements of one kind and size share a run
};

// What the current reply needs converted, worked out once per reply from the buffer's forms and
// the caller's byte order settings.
struct idb_scan_forms {
    bool swap_int = false;
    bool swap_real = false;
    bool map_text = false;
    bool any() const { return swap_int || swap_real || map_text; }
};

// Makes the plan of a selection of set's elements (window offs, cnt; bit i of bitmap selects
// element offs + i). False when the window passes the set's elements.
bool idb__scan_make_plan(const idb_global* g, const idb_set& set, int offs, int cnt, const uint8_t* bitmap,
                         idb_scan_plan& out);

idb_scan_forms idb__scan_forms(const Buffer* b);

// Converts one record's selected elements (plan.size bytes, copied as they came) in place. 0,
// or -1 when characters cannot be mapped (traced, receive latch set).
int idb__scan_convert(Buffer* b, const idb_scan_plan& plan, const idb_scan_forms& forms, uint8_t* rec);
