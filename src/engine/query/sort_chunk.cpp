// The memory side of the external sort: collecting key entries in the chunk, sorting the chunk's
// pointers and writing it out as a run.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/gdebug.h"
#include "engine/query/sort_ctx.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

uint64_t entry_len(const s_ctx* s) {
    return static_cast<uint64_t>(s->len) + 4;
}

// The chunk size that holds need bytes: 4096 * 4^k, the smallest at least need.
uint64_t chunk_size_for(uint64_t need) {
    uint64_t size = 4096;
    while (size < need)
        size *= 4;
    return size;
}

} // namespace

SortCtxPtr sort_ctx_new() {
    SortCtxPtr s = tmp_new<s_ctx>();
    if (s == nullptr)
        return nullptr;
    if (!alloc_try([&] {
            s->n.assign(MAX_SORT_LVL, 0);
            s->fp.resize(MAX_SORT_LVL);
        }))
        return nullptr;
    return s;
}

int sort_mbuf_grow(s_ctx* s, const uint8_t* key, uint32_t recno) {
    if (s == nullptr || key == nullptr)
        PANIC("s_ctx && idxbuf");
    if (s->k_status != 1 && s->k_status != 2)
        PANIC("s_ctx->k_status == 1 || s_ctx->k_status == 2");
    uint64_t elen = entry_len(s);
    if (s->mbuf_used + elen > tmp_limits().chunk_bytes && s->mbuf_cnt > 0) {
        if (s->mbuf_p.data() == nullptr)
            PANIC("s_ctx->mbuf_p");
        if (sort_flush_chunk(s) != 0)
            return qerr(Q_FAILED, "Q_FAILED", "tmptbl", __LINE__);
        s->k_status = 2;
        s->mbuf_used = 0;
        s->mbuf_cnt = 0;
    }
    // Room for this entry, and always for the four read buffers of a merge.
    uint64_t slice = (elen + 3) & ~uint64_t{3};
    uint64_t need = std::max({s->mbuf_used + elen, 4 * static_cast<uint64_t>(s->len) + 17, 4 * slice});
    if (s->mbuf_alloc < need) {
        uint64_t size = chunk_size_for(need);
        gdebug_printf('V', 3, " . sort_mbuf_grow(%u) %llu > %llu [tmptbl:%d]", static_cast<unsigned>(elen),
                      static_cast<unsigned long long>(s->mbuf_alloc), static_cast<unsigned long long>(size),
                      __LINE__);
        if (!s->mbuf_p.Resize(size)) {
            tmp_alloc_failed(size, __LINE__);
            return qerr(Q_FAILED, "Q_FAILED", "tmptbl", __LINE__);
        }
        s->mbuf_alloc = size;
    }
    uint8_t* at = s->mbuf_p.data() + s->mbuf_used;
    std::memcpy(at, key, static_cast<size_t>(s->len));
    std::memcpy(at + s->len, &recno, 4);
    s->mbuf_cnt += 1;
    s->mbuf_used += elen;
    if (s->mbuf_alloc < s->mbuf_used)
        PANIC("s_ctx->mbuf_alloc >= s_ctx->mbuf_used");
    return 0;
}

namespace {

struct PrefixedEntry {
    uint64_t prefix;
    uint8_t* entry;
};

// The chunk's order: by key, entries of equal keys as they were added (they lie in the chunk in
// that order), so the order is one whether or not the keys have numbers, and whichever sort runs.
bool entry_before(const uint8_t* a, const uint8_t* b, SortCompare cmp, int len, void* param) {
    int r = cmp(a, b, len, param);
    return r != 0 ? r < 0 : a < b;
}

// Below this many entries a comparison sort is as quick as counting.
constexpr uint32_t RADIX_MIN = 1024;

// Sorts the n pairs by number, a byte a pass from the lowest, skipping the bytes all numbers
// share; pairs of equal numbers keep their order. The result lies in a or in tmp (n pairs of
// room), whichever is returned.
PrefixedEntry* radix_by_prefix(PrefixedEntry* a, PrefixedEntry* tmp, uint32_t n) {
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (uint32_t i = 0; i < n; i++) {
        uint64_t p = a[i].prefix;
        for (int b = 0; b < 8; b++)
            counts[b][(p >> (8 * b)) & 0xFF] += 1;
    }
    PrefixedEntry* from = a;
    PrefixedEntry* to = tmp;
    for (int b = 0; b < 8; b++) {
        std::array<uint32_t, 256>& at = counts[b];
        if (at[(a[0].prefix >> (8 * b)) & 0xFF] == n)
            continue;
        uint32_t sum = 0;
        for (uint32_t& c : at) {
            uint32_t k = c;
            c = sum;
            sum += k;
        }
        for (uint32_t i = 0; i < n; i++)
            to[at[(from[i].prefix >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

// The chunk's list sorted through its entries' numbers: the keys are read only where the
// numbers are equal, and the list comes out in the chunk's order. 0 or -1.
int sort_by_prefix(s_ctx* s, uint8_t** list) {
    const uint32_t n = s->mbuf_cnt;
    const bool radix = n >= RADIX_MIN;
    uint64_t bytes = static_cast<uint64_t>(n) * sizeof(PrefixedEntry) * (radix ? 2 : 1);
    if (s->k_pairs.size() < bytes && !s->k_pairs.Resize(bytes)) {
        tmp_alloc_failed(bytes, __LINE__);
        return -1;
    }
    auto* pairs = reinterpret_cast<PrefixedEntry*>(s->k_pairs.data());
    SortPrefix prefix = s->prefix;
    SortCompare cmp = s->compare;
    void* param = s->compare_param;
    int len = s->len;
    for (uint32_t i = 0; i < n; i++)
        pairs[i] = {prefix(list[i], param), list[i]};
    auto by_key = [=](const PrefixedEntry& a, const PrefixedEntry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return entry_before(a.entry, b.entry, cmp, len, param);
    };
    if (!radix) {
        std::sort(pairs, pairs + n, by_key);
    } else {
        pairs = radix_by_prefix(pairs, pairs + n, n);
        // Runs of equal numbers are ordered by their keys.
        for (uint32_t i = 0; i < n;) {
            uint32_t j = i + 1;
            while (j < n && pairs[j].prefix == pairs[i].prefix)
                j++;
            if (j - i > 1)
                std::sort(pairs + i, pairs + j, by_key);
            i = j;
        }
    }
    for (uint32_t i = 0; i < n; i++)
        list[i] = pairs[i].entry;
    return 0;
}

} // namespace

int sort_mem_chunk(s_ctx* s) {
    gdebug_printf('V', 3, " . sort_mem_chunk (n=%u) [tmptbl:%d]", s->mbuf_cnt, __LINE__);
    s->k_list_idx = 0;
    if (s->mbuf_cnt == 0)
        return 0;
    if (s->k_list_cap < s->mbuf_cnt) {
        uint64_t bytes = static_cast<uint64_t>(s->mbuf_cnt) * sizeof(uint8_t*);
        if (!s->k_list.Resize(bytes)) {
            tmp_alloc_failed(bytes, __LINE__);
            return -1;
        }
        s->k_list_cap = s->mbuf_cnt;
    }
    auto** list = reinterpret_cast<uint8_t**>(s->k_list.data());
    uint8_t* p = s->mbuf_p.data();
    uint64_t elen = entry_len(s);
    for (uint32_t i = 0; i < s->mbuf_cnt; i++, p += elen)
        list[i] = p;
    if (p != s->mbuf_p.data() + s->mbuf_used)
        PANIC("mbuf_p == s_ctx->mbuf_p + s_ctx->mbuf_used");
    if (s->prefix != nullptr)
        return sort_by_prefix(s, list);
    SortCompare cmp = s->compare;
    void* param = s->compare_param;
    int len = s->len;
    std::sort(list, list + s->mbuf_cnt,
              [=](const uint8_t* a, const uint8_t* b) { return entry_before(a, b, cmp, len, param); });
    return 0;
}

int sort_write_key(TmpFile* f, const uint8_t* entry, int len, int line) {
    if (tmp_write(f, entry, static_cast<uint64_t>(len)))
        return 0;
    int e = errno;
    gdebug_printf('V', 0, "sort_write_key failed: errno=%d (%s) [tmptbl:%d]", e, std::strerror(e), line);
    std::snprintf(q_info, Q_INFO_SIZE, "fwrite: errno=%d (%s)", e, std::strerror(e));
    return -1;
}

int sort_flush_chunk(s_ctx* s) {
    if (sort_mem_chunk(s) != 0)
        return -1;
    TmpFilePtr f = create_tmpfile("srt1");
    if (f == nullptr)
        return -1;
    auto** list = reinterpret_cast<uint8_t**>(s->k_list.data());
    int elen = s->len + 4;
    for (uint32_t i = 0; i < s->mbuf_cnt; i++) {
        if (sort_write_key(f.get(), list[i], elen, __LINE__) != 0) {
            tmp_close(&f, __LINE__);
            return -1;
        }
    }
    if (s->n[0] >= MAX_MERGE)
        PANIC("s_ctx->n[0] < MAX_MERGE");
    return sort_add_run(s, 0, std::move(f));
}

int sort_read_key(TmpFile* f, uint8_t* buf, int length) {
    if (f == nullptr || buf == nullptr)
        PANIC("fp && recbuf != 0");
    int rc = tmp_read(f, buf, static_cast<uint64_t>(length));
    if (rc >= 0)
        return rc;
    int e = errno;
    gdebug_printf('V', 0, "sort_read_key failed: errno=%d (%s) [tmptbl:%d]", e, std::strerror(e), __LINE__);
    std::snprintf(q_info, Q_INFO_SIZE, "fread: errno=%d (%s)", e, std::strerror(e));
    return -1;
}

void sort_ctx_reset(SortCtxPtr* sp) {
    s_ctx* s = sp->get();
    if (s == nullptr)
        return;
    gdebug_printf('V', 2, "sort_ctx_reset: %llu rec [tmptbl:%d]", static_cast<unsigned long long>(s->rec_cnt),
                  __LINE__);
    s->mbuf_p.Free();
    for (auto& level : s->fp)
        for (TmpFilePtr& f : level)
            tmp_close(&f, __LINE__);
    tmp_close(&s->final_fp, __LINE__);
    s->k_list.Free();
    s->k_pairs.Free();
    s->prev_rec.Free();
    sp->reset();
}
