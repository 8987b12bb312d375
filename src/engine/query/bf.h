// Buffered record file: fixed-length records by number (from 1), kept in memory up to a limit and
// moved once to a private temporary file when a record is appended past it; rewriting a record
// never moves it. Record n lies at offset (n - 1) * reclen in memory and in the file alike. The
// file is accessed through a shared mapping of it, its blocks reserved before they are mapped
// (so a full disk is a failed write, never a fault) and grown by half its size at a time, in
// whole 2 MiB steps: a record access in any order is a copy, not a system call. The mapping is
// aligned to 2 MiB and advised for huge pages, so records read in key order from anywhere in a
// large file mostly find their address translation cached.
//
// Failures trace under 'V' with the caller's line, write the info text and return -1.
//
// Threads: a record file belongs to one temporary table, used by one thread.
#pragma once

#include <cstdint>

#include "engine/query/tmp_file.h"
#include "engine/query/tmp_mem.h"

struct bf {
    bf() = default;
    ~bf(); // unmaps the file
    bf(const bf&) = delete;
    bf& operator=(const bf&) = delete;

    uint64_t mem_limit = 0; // bytes that may be held in memory
    uint32_t reclen = 0;
    const char* name = nullptr; // "gkey", "gdat", "sdat": traces and the file's tag (not owned)
    TmpFilePtr file;            // null while the records are in memory
    int last_op = 0;            // BF_OP_READ or BF_OP_WRITE
    uint64_t fpos = 0;          // where the file stands after the last operation
    TmpBuf data;                // null once in a file
    uint64_t alloc = 0;         // size of data
    uint64_t used = 0;          // bytes of data that hold records
    uint8_t* map = nullptr;     // the file's mapping
    uint64_t map_len = 0;       // bytes mapped (and reserved in the file)
    uint64_t file_end = 0;      // bytes of the file that hold records
};
using BfPtr = TmpPtr<bf>;

inline constexpr int BF_OP_READ = 1;
inline constexpr int BF_OP_WRITE = 2;

// A new record file; limit 0 means the default record-file threshold. Null when memory is short.
BfPtr bf_new(uint32_t reclen, uint64_t limit, const char* name);
// Reads record recno into buf; 0 or -1. tag is the caller's line for the trace.
int bf_read(bf* f, uint64_t recno, uint8_t* buf, int tag);
// bf_peek and bf_poke for records in a file, and every failure and broken invariant.
const uint8_t* bf_peek_checked(bf* f, uint64_t recno, int tag);
uint8_t* bf_poke_checked(bf* f, uint64_t recno, int tag);

// Whether record recno is held in memory (the hot case of grouping: found without a call).
inline bool bf_in_memory(const bf* f, uint64_t recno) {
    return f != nullptr && f->file == nullptr && recno != 0 && recno * f->reclen <= f->used;
}
// Whether record recno has been written to the file, and no failure waits for an access of the
// kind: the record is then used through the mapping without a call (a large grouping's case).
inline bool bf_in_mapping(const bf* f, uint64_t recno, TmpOp op) {
    return f != nullptr && f->map != nullptr && recno != 0 && recno * f->reclen <= f->file_end &&
           !tmpfile_armed(op);
}
// Record recno in the file's mapping, the access noted as an operation op (BF_OP_READ or
// BF_OP_WRITE) that leaves the file after the record.
inline uint8_t* bf_mapped(bf* f, uint64_t recno, int op) {
    f->last_op = op;
    f->fpos = recno * f->reclen;
    return f->map + (recno - 1) * f->reclen;
}
// Record recno where it lies, to read in place: valid until the next bf_write or bf_close (which
// may move the records); null on a failure, reported as bf_read reports it.
inline const uint8_t* bf_peek(bf* f, uint64_t recno, int tag) {
    if (bf_in_memory(f, recno))
        return f->data.data() + (recno - 1) * f->reclen;
    if (bf_in_mapping(f, recno, TmpOp::Read))
        return bf_mapped(f, recno, BF_OP_READ);
    return bf_peek_checked(f, recno, tag);
}
// Existing record recno where it lies, to rewrite in place (a write as bf_write counts it): valid
// until the next bf_write or bf_close; null on a failure, reported as bf_write reports it.
inline uint8_t* bf_poke(bf* f, uint64_t recno, int tag) {
    if (bf_in_memory(f, recno))
        return f->data.data() + (recno - 1) * f->reclen;
    if (bf_in_mapping(f, recno, TmpOp::Write))
        return bf_mapped(f, recno, BF_OP_WRITE);
    return bf_poke_checked(f, recno, tag);
}
// Asks the processor to fetch record recno ahead of its read (nothing for a record not written).
inline void bf_prefetch(const bf* f, uint64_t recno) {
    uint64_t ofs = (recno - 1) * f->reclen;
    const uint8_t* base = nullptr;
    if (f->map != nullptr && recno != 0 && ofs + f->reclen <= f->file_end)
        base = f->map;
    else if (f->data.data() != nullptr && recno != 0 && ofs + f->reclen <= f->used)
        base = f->data.data();
    if (base == nullptr)
        return;
    // A record may straddle two cache lines: both are asked for.
    __builtin_prefetch(base + ofs);
    __builtin_prefetch(base + ofs + f->reclen - 1);
}
// Writes record recno (an existing one, or the next after the last); 0 or -1.
int bf_write(bf* f, uint64_t recno, const uint8_t* buf, int tag);
// Releases the records and closes the file (null afterwards; nothing for null).
void bf_close(BfPtr* f);
