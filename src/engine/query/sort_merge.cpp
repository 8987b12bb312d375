// The file side of the external sort: merging run files level by level and finishing the sort
// into one file.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/gdebug.h"
#include "engine/query/sort_ctx.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

// The state of one input during a merge. NeedsEntry means its buffer was never filled or its entry
// has been written out, HasEntry that the buffer holds the input's next unwritten entry. Exhausted
// is final: that file is not read again.
enum class Input { NeedsEntry, HasEntry, Exhausted };

// Entries read from the final file at once.
constexpr uint64_t READ_AHEAD_ENTRIES = 512;

// A run is left positioned at its end after writing, so each input goes back to the start before
// it is read. The seek also flushes buffered writes, which stdio requires when a stream turns from
// writing to reading.
bool rewind_input(TmpFile* f) {
    if (tmp_seek(f, 0))
        return true;
    int e = errno;
    gdebug_printf('V', 0, "sort_merge: rewind failed: errno=%d (%s) [tmptbl:%d]", e, std::strerror(e),
                  __LINE__);
    std::snprintf(q_info, Q_INFO_SIZE, "fseek: errno=%d (%s)", e, std::strerror(e));
    return false;
}

// The lowest level above from that holds files, or -1.
int next_level_with_files(const s_ctx* s, int from) {
    // A from of -1 wraps to the largest size_t and the addition brings it to 0, so the scan then
    // starts at level 0.
    for (size_t l = static_cast<size_t>(from) + 1; l < s->n.size(); l++)
        if (s->n[l] > 0)
            return static_cast<int>(l);
    return -1;
}

} // namespace

// The memory chunk serves as the read buffers, so its entries must already be in a run file when a
// merge starts; sort_flush_chunk writes them before it calls sort_add_run. On failure the inputs
// stay with the caller, possibly partly read.
TmpFilePtr sort_merge(s_ctx* s, int nfiles, TmpFilePtr* files) {
    if (nfiles <= 1 || nfiles > MAX_MERGE)
        PANIC("nfiles > 1 && nfiles <= MAX_MERGE");
    if (s->mbuf_p.data() == nullptr)
        PANIC("s_ctx->mbuf_p");
    TmpFilePtr out = create_tmpfile("srt2");
    if (out == nullptr)
        return nullptr;
    int elen = s->len + 4;
    // Each buffer takes the entry size rounded up to a multiple of four. With len 10 an entry has
    // 14 bytes and a slice 16, so the buffers start at 0, 16, 32 and 48; sort_mbuf_grow allocates
    // at least four slices.
    uint64_t slice = (static_cast<uint64_t>(elen) + 3) & ~uint64_t{3};
    uint8_t* buf[MAX_MERGE];
    Input state[MAX_MERGE];
    for (int i = 0; i < nfiles; i++) {
        if (files[i] == nullptr)
            PANIC("fp[i] != NULL");
        if (!rewind_input(files[i].get()))
            return nullptr;
        buf[i] = s->mbuf_p.data() + slice * static_cast<uint64_t>(i);
        state[i] = Input::NeedsEntry;
    }
    uint64_t written = 0;
    for (;;) {
        int best = -1;
        for (int i = 0; i < nfiles; i++) {
            if (state[i] == Input::NeedsEntry) {
                int rc = sort_read_key(files[i].get(), buf[i], elen);
                if (rc < 0)
                    return nullptr;
                state[i] = rc == 1 ? Input::HasEntry : Input::Exhausted;
            }
            if (state[i] != Input::HasEntry)
                continue;
            // The comparison is strict, so among equal keys the input with the lowest index is
            // written first.
            if (best < 0 || s->compare(buf[i], buf[best], s->len, s->compare_param) < 0)
                best = i;
        }
        if (best < 0)
            break;
        if (sort_write_key(out.get(), buf[best], elen, __LINE__) != 0)
            return nullptr;
        // Just the input that was written from is refilled in the next round; the others keep
        // their entries, so one entry per input is enough memory.
        state[best] = Input::NeedsEntry;
        written++;
    }
    gdebug_printf('V', 2, "    = %llu [tmptbl:%d]", static_cast<unsigned long long>(written), __LINE__);
    // Closing also nulls the caller's pointers, so the slots of a merged level are empty before
    // its count is set to 0.
    for (int i = 0; i < nfiles; i++)
        tmp_close(&files[i], __LINE__);
    return out;
}

int sort_add_run(s_ctx* s, int lvl, TmpFilePtr f) {
    // A merge adds its output one level above its inputs, which may lie past the levels
    // sort_ctx_new made.
    if (static_cast<size_t>(lvl) >= s->n.size() && !alloc_try([&] {
            s->n.resize(static_cast<size_t>(lvl) + 1, 0);
            s->fp.resize(static_cast<size_t>(lvl) + 1);
        })) {
        tmp_alloc_failed(sizeof(s->fp[0]), __LINE__);
        return -1;
    }
    if (s->n[lvl] >= MAX_MERGE)
        PANIC("s_ctx->n[lvl] < MAX_MERGE");
    s->fp[lvl][s->n[lvl]++] = std::move(f);
    // Merging at the fourth file leaves at most three on a level once the call succeeds. It can
    // cascade: the 16th run fills level 0, whose merge fills level 1, whose merge puts one file on
    // level 2.
    if (s->n[lvl] == MAX_MERGE)
        return sort_merge_files(s, lvl);
    return 0;
}

int sort_merge_files(s_ctx* s, int lvl) {
    gdebug_printf('V', 2, "   . sort_merge_files: l=%d, n=%d [tmptbl:%d]", lvl, s->n[lvl], __LINE__);
    TmpFilePtr out = sort_merge(s, s->n[lvl], s->fp[lvl].data());
    if (out == nullptr)
        return -1;
    s->n[lvl] = 0;
    return sort_add_run(s, lvl + 1, std::move(out));
}

// Needs at least one run file. With 2, 0 and 1 files on levels 0 to 2, the two on level 0 merge
// into level 1, that file merges with the one on level 2 into level 3, and the lone file left is
// rewound and returned.
TmpFilePtr sort_merge_finish(s_ctx* s) {
    gdebug_printf('V', 2, " . sort_merge_finish ... [tmptbl:%d]", __LINE__);
    for (;;) {
        int l = next_level_with_files(s, -1);
        if (l < 0) {
            gdebug_printf('V', 0, " . %d,%d,%d,%d,%d [tmptbl:%d]", s->n[0], s->n[1], s->n[2], s->n[3],
                          s->n[4], __LINE__);
            PANIC("l < MAX_SORT_LVL");
        }
        if (s->n[l] > 1) {
            if (sort_merge_files(s, l) != 0)
                return nullptr;
            continue;
        }
        // A lone file is taken off its level and merged with the files of the next occupied one,
        // which saves copying it up level by level. From here f owns it.
        TmpFilePtr f = std::move(s->fp[l][0]);
        s->n[l] = 0;
        int l2 = next_level_with_files(s, l);
        if (l2 < 0) {
            gdebug_printf('V', 2, " . merge done (#%d) [tmptbl:%d]", l, __LINE__);
            if (!rewind_input(f.get()))
                return nullptr;
            return f;
        }
        TmpFilePtr inputs[MAX_MERGE];
        inputs[0] = std::move(f);
        int count = 1;
        // Files are taken from the top so that the remaining slots stay contiguous from 0. As a
        // level holds at most three here, they all fit beside inputs[0].
        while (count < MAX_MERGE && s->n[l2] > 0)
            inputs[count++] = std::move(s->fp[l2][--s->n[l2]]);
        gdebug_printf('V', 2, "   . merge files (#%d|#%d->#%d) [tmptbl:%d]", l, l2, l2 + 1, __LINE__);
        TmpFilePtr out = sort_merge(s, count, inputs);
        if (out == nullptr)
            return nullptr;
        if (sort_add_run(s, l2 + 1, std::move(out)) != 0)
            return nullptr;
    }
}

// Once the sort is in state 3 a repeated call changes nothing and returns 0. An empty sort stays
// in state 1.
int sort_finish(s_ctx* s) {
    if (s->k_status == 1 || s->k_status == 2) {
        if (s->k_status == 1 && s->mbuf_cnt == 0)
            return Q_NOTFOUND;
        if (s->k_status == 1) {
            if (sort_mem_chunk(s) != 0)
                return -1;
            // Reading goes by the key list alone.
            s->k_pairs.Free();
        } else {
            if (sort_flush_chunk(s) != 0)
                return -1;
            // The entries are in the run file now, but the chunk's memory stays allocated: the
            // merges use it for their buffers and sort_next_entry for its blocks.
            s->mbuf_used = 0;
            s->mbuf_cnt = 0;
            // The key list is not needed for reading a file.
            s->k_list.Free();
            s->k_list_cap = 0;
            s->k_pairs.Free();
            // A non-null final_fp is what makes sort_next_entry and sort_peek_entry read from the
            // file instead of the key list.
            s->final_fp = sort_merge_finish(s);
            if (s->final_fp == nullptr)
                return -1;
        }
        s->k_status = 3;
    }
    if (s->k_status != 3)
        PANIC("s_ctx->k_status == 3");
    if (s->mbuf_p.data() == nullptr)
        PANIC("s_ctx->mbuf_p");
    return 0;
}

int sort_next_entry(s_ctx* s, const uint8_t** entry) {
    if (s->final_fp == nullptr) {
        if (s->k_list_idx > s->mbuf_cnt)
            PANIC("s_ctx->k_list_idx <= s_ctx->mbuf_cnt");
        if (s->k_list_idx == s->mbuf_cnt)
            return Q_NOTFOUND;
        *entry = reinterpret_cast<uint8_t**>(s->k_list.data())[s->k_list_idx++];
        return 0;
    }
    uint64_t elen = static_cast<uint64_t>(s->len) + 4;
    // Both counters start at 0, so the first call reads a block. Each refill overwrites the chunk
    // and with it the entries delivered before. With 14-byte entries a 4096-byte chunk takes 292
    // at a time; a larger one stops at 512.
    if (s->rd_pos == s->rd_cnt) {
        // The next block of entries into the chunk, so that the reader can look ahead.
        uint64_t room = std::min<uint64_t>(s->mbuf_alloc / elen, READ_AHEAD_ENTRIES);
        int64_t got = tmp_read_some(s->final_fp.get(), s->mbuf_p.data(), room * elen);
        if (got < 0 || static_cast<uint64_t>(got) % elen != 0) {
            if (got >= 0)
                errno = EIO; // a truncated entry
            int e = errno;
            gdebug_printf('V', 0, "sort_read_key failed: errno=%d (%s) [tmptbl:%d]", e, std::strerror(e),
                          __LINE__);
            std::snprintf(q_info, Q_INFO_SIZE, "fread: errno=%d (%s)", e, std::strerror(e));
            return -1;
        }
        s->rd_pos = 0;
        s->rd_cnt = static_cast<uint32_t>(static_cast<uint64_t>(got) / elen);
        // Both counters are 0 at the end of the file, so a further call tries to read again
        // instead of delivering an old entry.
        if (s->rd_cnt == 0)
            return Q_NOTFOUND;
    }
    *entry = s->mbuf_p.data() + elen * s->rd_pos++;
    return 0;
}

// The read position is already one past the delivered entry, hence the -1; ahead 0 gives that
// entry itself. Before any delivery it wraps to a huge index and gives null. For a file, null may
// just mean the end of the block: with 512 of 512 delivered, ahead 1 gives null even if more
// entries follow on disk.
const uint8_t* sort_peek_entry(const s_ctx* s, uint32_t ahead) {
    if (s->final_fp == nullptr) {
        uint64_t idx = static_cast<uint64_t>(s->k_list_idx) - 1 + ahead;
        return idx < s->mbuf_cnt ? reinterpret_cast<uint8_t* const*>(s->k_list.data())[idx] : nullptr;
    }
    uint64_t pos = static_cast<uint64_t>(s->rd_pos) - 1 + ahead;
    return pos < s->rd_cnt ? s->mbuf_p.data() + (static_cast<uint64_t>(s->len) + 4) * pos : nullptr;
}
