// External merge sort of fixed-length keys, each followed by a 32-bit record number in host
// byte order. Keys collect in one memory chunk (at most the chunk threshold, 1 MB by default);
// a full chunk is sorted (pointers, not entries) and written as a run file; runs merge four at a
// time as soon as a level holds four, adding levels as needed, so each key is read and written
// once per level and at most four files stay open per level. A sort that never filled its chunk
// is read from memory without any file.
//
// Failures trace under 'V', write the info text and return -1 (or null); the temporary table
// turns them into Q_FAILED. Broken invariants panic.
//
// Threads: a sort context belongs to one temporary table, used by one thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/query/tmp_file.h"
#include "engine/query/tmp_mem.h"

inline constexpr int MAX_MERGE = 4;    // files merged at once, and files kept per level
inline constexpr int MAX_SORT_LVL = 5; // levels present from the start

// Order of two keys of len bytes: negative, zero or positive.
using SortCompare = int (*)(const uint8_t* a, const uint8_t* b, int len, void* param);
// A number of a key's leading bytes that keeps the comparison's order: keys whose numbers differ
// compare as the numbers do, keys of equal numbers are left to the comparison. With it the chunk
// sort orders (number, entry) pairs and reads the keys themselves only for equal numbers; it
// compares exactly as the comparison alone would, so the order comes out the same.
using SortPrefix = uint64_t (*)(const uint8_t* key, void* param);

struct s_ctx {
    std::vector<int> n;                                // run files on each level
    std::vector<std::array<TmpFilePtr, MAX_MERGE>> fp; // the run files of each level
    TmpBuf mbuf_p;                                     // the memory chunk
    uint64_t mbuf_alloc = 0;                           // its allocated size
    uint64_t mbuf_used = 0;                            // bytes used
    uint32_t mbuf_cnt = 0;                             // key entries in it
    int len = 0;                                       // key length without the record number
    TmpFilePtr final_fp;                               // the fully merged run
    SortCompare compare = nullptr;
    void* compare_param = nullptr;
    SortPrefix prefix = nullptr; // optional; takes compare_param
    TmpBuf k_list;               // pointers to the chunk's entries
    TmpBuf k_pairs;              // the chunk's (number, entry) pairs while it is sorted by prefix
    uint32_t k_list_cap = 0;     // pointers k_list holds
    uint32_t k_list_idx = 0;     // read position in k_list
    int distinct_f = 0;          // duplicate removal requested (reader)
    TmpBuf prev_rec;             // reader's copy of the last record
    int k_status = 0;            // 1 keys in memory only, 2 run files written, 3 finished and being read
    uint64_t rec_cnt = 0;        // records added (trace)
    uint32_t rd_pos = 0;         // reading the final file: entries of the chunk delivered
    uint32_t rd_cnt = 0;         // and read into it
};
using SortCtxPtr = TmpPtr<s_ctx>;

// A zeroed context with the first levels present; null when memory is short.
SortCtxPtr sort_ctx_new();
// Adds a key (len bytes) with its record number; 0, or Q_FAILED.
int sort_mbuf_grow(s_ctx* s, const uint8_t* key, uint32_t recno);
// Sorts the chunk's key list by key, entries of equal keys in the order they were added; 0 or -1.
int sort_mem_chunk(s_ctx* s);
// Writes the sorted chunk as a run file and merges full levels; 0 or -1.
int sort_flush_chunk(s_ctx* s);
// Writes one entry of len bytes; 0, or -1 after the trace and the info text.
int sort_write_key(TmpFile* f, const uint8_t* entry, int len, int line);
// Merges 2 to 4 run files into a new one, positioned at its end; the inputs are closed.
TmpFilePtr sort_merge(s_ctx* s, int nfiles, TmpFilePtr* files);
// Adds a run file to a level (created when missing); a level that becomes full is merged into
// the next one at once. 0 or -1.
int sort_add_run(s_ctx* s, int lvl, TmpFilePtr f);
// Merges all files of a level into one file of the next level; 0 or -1.
int sort_merge_files(s_ctx* s, int lvl);
// Merges everything into one run file, rewound; null on failure.
TmpFilePtr sort_merge_finish(s_ctx* s);
// Moves a sort to reading (k_status 3): sorts the chunk when no run was written, else writes it
// as the last run and merges everything into the final file. 0, Q_NOTFOUND for a sort without
// any entry, or -1.
int sort_finish(s_ctx* s);
// The next entry (key and record number) of a finished sort, valid until the next call: 0,
// Q_NOTFOUND at the end, or -1.
int sort_next_entry(s_ctx* s, const uint8_t** entry);
// The entry ahead places after the one sort_next_entry delivered last, when it is already in
// memory; null otherwise. For reading ahead of the delivery.
const uint8_t* sort_peek_entry(const s_ctx* s, uint32_t ahead);
// Reads one entry: 1 read, 0 end of file, -1 failure.
int sort_read_key(TmpFile* f, uint8_t* buf, int length);
// Closes every file and frees the context (null allowed).
void sort_ctx_reset(SortCtxPtr* s);
