// TmpTable sorting: data records in a record file, their keys through the external sort, read
// back in key order, optionally without duplicates.
#include <cstring>

#include "common/gdebug.h"
#include "engine/query/tmp_table.h"
#include "engine/query/tmp_table_fields.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/values/val_entry.h"

namespace {

// How far ahead of the delivery a data record is fetched.
constexpr uint32_t READ_AHEAD = 16;

} // namespace

int TmpTable::SortInit(int distinct) {
    uint64_t len = KeyLength();
    gdebug_printf('V', 3, "TmpTable::SortInit() %p index buf size = %u, %d key parts",
                  static_cast<void*>(this), static_cast<unsigned>(len), static_cast<int>(key_parts.size()));
    if (len > TMP_MAX_KEY)
        return TMPTBL_TOO_BIG(
            "Sort key of %u bytes is longer than %u bytes: select fewer columns on which to sort",
            static_cast<unsigned>(len), TMP_MAX_KEY);
    // A distinct sort keys each record by a hash too: of the whole record after the key parts,
    // or of its shown fields before them (SortInitFirstOf).
    if (distinct)
        len += 4;
    idxlen = static_cast<int>(len);
    if (idxbuf.data() != nullptr)
        PANIC("!idxbuf");
    // An empty key still needs a buffer: the sort copies len bytes from it.
    if (!idxbuf.Resize(len == 0 ? 1 : len)) {
        tmp_alloc_failed(len, __LINE__);
        return TMPTBL_FAIL(Q_FAILED);
    }
    if (int rc = SetupRecBuf())
        return rc == -1 ? TMPTBL_FAIL(Q_FAILED) : rc;
    if (int rc = NewIndexSort())
        return rc;
    s_ctx->distinct_f = distinct ? 1 : 0;
    count = 0;
    data_file = bf_new(static_cast<uint32_t>(reclen), 0, "sdat");
    if (data_file == nullptr)
        return TMPTBL_FAIL(Q_FAILED);
    gdebug_printf('V', 3, " distinct_f=%d [tmptbl:%d]", s_ctx->distinct_f, __LINE__);
    return 0;
}

int TmpTable::SortInitFirstOf(int shown) {
    if (shown < 1 || static_cast<size_t>(shown) > data_fields.size())
        PANIC("shown fields are data fields");
    // Set before the sort context, whose comparison and prefix read the leading hash.
    first_of_ = shown;
    return SortInit(1);
}

uint64_t TmpTable::ShownLength() const {
    uint64_t told = 0;
    for (int i = 0; i < first_of_; i++)
        told += static_cast<uint64_t>(data_fields[static_cast<size_t>(i)].size) + 1;
    return told;
}

int TmpTable::SortRecord() {
    if (agg_expr_list != nullptr)
        PANIC("!agg_expr_list");
    if (s_ctx == nullptr)
        PANIC("s_ctx");
    if (recbuf.data() == nullptr)
        PANIC("recbuf != 0");
    if (int rc = BuildRecord('D'))
        return rc;
    if (int rc = NewRecordNumber())
        return rc;
    s_ctx->rec_cnt += 1;
    if (bf_write(data_file.get(), count, recbuf.data(), __LINE__) != 0)
        return TMPTBL_FAIL(Q_FAILED);
    uint8_t* key = idxbuf.data();
    uint64_t off = 0;
    uint64_t limit = static_cast<uint64_t>(idxlen);
    if (first_of_ > 0) {
        // Equal shown rows hash alike and so meet in one run, however wide they are.
        tmp_store_u32(key, tmp_fnv1a(recbuf.data(), ShownLength()));
        off = 4;
    }
    if (int rc = BuildKey(key, limit, &off))
        return rc;
    if (s_ctx->distinct_f && first_of_ == 0) {
        if (off + 4 > limit)
            return TMPTBL_FAIL(Q_TOOBIG);
        uint32_t h = tmp_fnv1a(recbuf.data(), static_cast<uint64_t>(reclen));
        std::memcpy(key + off, &h, 4);
        off += 4;
    }
    if (off > limit)
        PANIC("offset <= idxlen");
    std::memset(key + off, 'S', limit - off);
    if (sort_mbuf_grow(s_ctx.get(), key, static_cast<uint32_t>(count)) != 0)
        return TMPTBL_FAIL(Q_FAILED);
    return 0;
}

int TmpTable::FinishSort() {
    int rc = sort_finish(s_ctx.get());
    if (rc == Q_NOTFOUND)
        q_status = Q_NOTFOUND;
    return rc == -1 ? TMPTBL_FAIL(Q_FAILED) : rc;
}

int TmpTable::NextEntry(const uint8_t** entry) {
    int rc = sort_next_entry(s_ctx.get(), entry);
    if (rc == Q_NOTFOUND)
        q_status = Q_NOTFOUND;
    return rc == -1 ? TMPTBL_FAIL(Q_FAILED) : rc;
}

int TmpTable::IsDuplicate(const uint8_t* entry, uint32_t recno, bool* dup) {
    *dup = false;
    size_t rlen = static_cast<size_t>(reclen);
    // The bytes that tell two records apart: the whole record, or its shown fields.
    size_t told = first_of_ > 0 ? static_cast<size_t>(ShownLength()) : rlen;
    TmpBuf& prev = s_ctx->prev_rec;
    if (prev.data() == nullptr &&
        (!prev.Resize(rlen == 0 ? 1 : rlen) || !prev_key_.Resize(static_cast<uint64_t>(idxlen) + 1))) {
        tmp_alloc_failed(rlen, __LINE__);
        return TMPTBL_FAIL(Q_FAILED);
    }
    if (key_seen_ && SameRun(entry, prev_key_.data())) {
        // Same run of equal keys: the record may repeat any record delivered in it.
        if (std::memcmp(recbuf.data(), prev.data(), told) == 0) {
            *dup = true;
            return 0;
        }
        if (!scratch_.Resize(rlen == 0 ? 1 : rlen)) {
            tmp_alloc_failed(rlen, __LINE__);
            return TMPTBL_FAIL(Q_FAILED);
        }
        for (uint32_t r : run_recs_) {
            if (bf_read(data_file.get(), r, scratch_.data(), __LINE__) != 0)
                return TMPTBL_FAIL(Q_FAILED);
            if (std::memcmp(recbuf.data(), scratch_.data(), told) == 0) {
                *dup = true;
                return 0;
            }
        }
        if (!alloc_try([&] { run_recs_.push_back(recno); })) {
            tmp_alloc_failed(sizeof(recno), __LINE__);
            return TMPTBL_FAIL(Q_FAILED);
        }
        return 0;
    }
    std::memcpy(prev_key_.data(), entry, static_cast<size_t>(idxlen));
    std::memcpy(prev.data(), recbuf.data(), rlen);
    run_recs_.clear();
    key_seen_ = true;
    return 0;
}

void TmpTable::PrefetchLaterRecord() {
    // Records are read in key order, so from anywhere in the data file: ask for a later one while
    // this one is handled.
    if (const uint8_t* later = sort_peek_entry(s_ctx.get(), READ_AHEAD)) {
        uint32_t later_recno;
        std::memcpy(&later_recno, later + idxlen, 4);
        bf_prefetch(data_file.get(), later_recno);
    }
}

int TmpTable::SortNext() {
    if (idxbuf.data() == nullptr)
        PANIC("idxbuf != 0");
    if (s_ctx->k_status != 3) {
        key_seen_ = false;
        if (int rc = FinishSort())
            return rc;
    }
    for (;;) {
        const uint8_t* entry = nullptr;
        if (int rc = NextEntry(&entry))
            return rc;
        uint32_t recno;
        std::memcpy(&recno, entry + idxlen, 4);
        PrefetchLaterRecord();
        if (int rc = ReadData(recno, __LINE__))
            return rc;
        if (!s_ctx->distinct_f)
            return 0;
        bool dup = false;
        if (int rc = IsDuplicate(entry, recno, &dup))
            return rc;
        if (!dup)
            return 0;
        gdebug_printf('V', 2, "  => skip duplicate record ... #%u [tmptbl:%d]", recno, __LINE__);
    }
}
