// TmpTable: its fields, record and key layouts, loading a record back into the expressions, the
// key order and closing.
#include "engine/query/tmp_table.h"
#include "engine/query/tmp_table_fields.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/gdebug.h"
#include "engine/util/nls_collate.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_entry.h"

// The encoded error goes to q_status while the plain status is returned, so callers can pass it up
// with a simple non-zero test.
int tmptbl_fail(int status, const char* name, int line) {
    q_status = qerr(status, name, "tmptbl", line);
    return status;
}

int tmptbl_too_big(int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(q_info, Q_INFO_SIZE, format, args);
    va_end(args);
    return tmptbl_fail(Q_TOOBIG, "Q_TOOBIG", line);
}

TmpTable::~TmpTable() {
    Close();
}

// Gives the bytes of the value alone; the null flag in front of it is added as 1 wherever lengths
// and offsets are summed. A string takes its declared display width, not the length of the present
// value, so that every record has the same layout.
int TmpTable::DataSize(EXPR* expr, VAL_ENTRY* val, int* size) {
    switch (val->ValType()) {
    case FldType_String: {
        FieldInfo info;
        if (int rc = expr->Info(&info))
            return rc;
        if (info.type != FldType_String)
            PANIC("info.type == FldType_String");
        *size = info.display_width;
        return 0;
    }
    case FldType_Int:
        *size = 4;
        return 0;
    case FldType_Double:
    case FldType_Date:
    case FldType_Time:
    case FldType_Timestamp:
        *size = 8;
        return 0;
    default:
        PANIC("TmpTable::DataSize: unexpected data type");
    }
}

int TmpTable::AddDataField(EXPR* expr) {
    int size = 0;
    if (int rc = DataSize(expr, expr->Result(), &size))
        return rc;
    data_fields.push_back({expr, size});
    return 0;
}

// The expression's result must exist already, since its type decides the size. The type is kept
// with the part because comparisons see only key bytes.
int TmpTable::AddKeyPart(EXPR* expr, int desc) {
    int size = 0;
    VAL_ENTRY* val = expr->Result();
    if (int rc = DataSize(expr, val, &size))
        return rc;
    key_parts.push_back({expr, size, desc, val->ValType()});
    return 0;
}

// The data fields must be added first: group_agg_offset takes their present number. The list is
// kept by pointer, not copied, so it must stay alive until the aggregates are detached.
void TmpTable::SetupExprList(const std::vector<EXPR_UNARY_CALC*>* list) {
    if (agg_expr_list != nullptr)
        PANIC("!agg_expr_list");
    if (group_agg_offset != 0)
        PANIC("!group_agg_offset");
    for (EXPR_UNARY_CALC* e : *list) {
        uint16_t t = e->ExprType();
        if (t != Expr_CALC_AVG && t != Expr_CALC_MIN && t != Expr_CALC_MAX && t != Expr_CALC_SUM &&
            t != Expr_CALC_COUNT)
            PANIC("TmpTable::SetupExprList() invalid expression type");
    }
    agg_expr_list = list;
    group_agg_offset = static_cast<int>(data_fields.size());
}

// The aggregates go too, as their offset was counted from these fields; SetupExprList has to run
// again after new fields are added.
void TmpTable::ClearDataFields() {
    data_fields.clear();
    DetachAggregates();
}

void TmpTable::ClearKeyParts() {
    key_parts.clear();
}

void TmpTable::DetachAggregates() {
    agg_expr_list = nullptr;
    group_agg_offset = 0;
}

// Lays out the record: each data field as flag byte and value, then each aggregate as flag byte,
// result and state. One Int field and an Int aggregate with 8 state bytes give the aggregate
// offset 5 and a record of 5 + 13 = 18 bytes.
int TmpTable::SetupRecBuf() {
    uint64_t len = 0;
    for (const DataField& f : data_fields)
        len += static_cast<uint64_t>(f.size) + 1;
    agg_slots_.clear();
    if (agg_expr_list != nullptr) {
        for (EXPR_UNARY_CALC* agg : *agg_expr_list) {
            AggSlot slot;
            if (int rc = agg->Info(&slot.info))
                return rc;
            slot.state_size = agg->CalcDataSize();
            if (slot.state_size < 0)
                return TMPTBL_FAIL(Q_INVEXPR);
            // Capped so that the narrowing cannot wrap; a length that large is refused after the
            // loop, before any offset is used.
            slot.offset = static_cast<uint32_t>(std::min<uint64_t>(len, UINT32_MAX));
            len +=
                static_cast<uint64_t>(slot.info.storage_length) + 1 + static_cast<uint64_t>(slot.state_size);
            agg_slots_.push_back(slot);
        }
    }
    if (len > 0x7fffffff)
        return TMPTBL_TOO_BIG("Temporary record of %llu bytes is longer than 2147483647 bytes",
                              static_cast<unsigned long long>(len));
    reclen = static_cast<int>(len);
    gdebug_printf('V', 3,
                  "TmpTable::SetupRecBuf() record buf size = %u, %d data fields, %d aggregate expressions",
                  static_cast<unsigned>(reclen), static_cast<int>(data_fields.size()),
                  static_cast<int>(agg_slots_.size()));
    // An empty layout still gets one byte, because Resize(0) would free the buffer and LoadRecord
    // panics on a null one.
    if (!recbuf.Resize(len == 0 ? 1 : len)) {
        tmp_alloc_failed(len, __LINE__);
        return -1;
    }
    return 0;
}

// Writes in the order SetupRecBuf laid out, with off moved along by each encoder. Room and value
// size are checked before an aggregate is written, so a misfit is returned as an error rather than
// overrunning the buffer.
int TmpTable::BuildRecord(uint8_t fill) {
    uint8_t* rec = recbuf.data();
    uint64_t limit = static_cast<uint64_t>(reclen);
    uint64_t off = 0;
    if (int rc = BuildData(rec, &off))
        return rc;
    if (agg_expr_list != nullptr) {
        for (size_t i = 0; i < agg_slots_.size(); i++) {
            EXPR_UNARY_CALC* agg = (*agg_expr_list)[i];
            const AggSlot& slot = agg_slots_[i];
            uint64_t storage = static_cast<uint64_t>(slot.info.storage_length);
            if (off + storage + 1 + static_cast<uint64_t>(slot.state_size) > limit)
                return TMPTBL_TOO_BIG("Aggregate %d does not fit the temporary record of %d bytes",
                                      static_cast<int>(i) + 1, reclen);
            VAL_ENTRY* v = agg->Result();
            if (int rc = tmp_check_size(v, storage))
                return rc;
            VAL_ENTRY::PutValue(v, rec, &off, storage);
            if (int rc = agg->PutData(rec, &off))
                return rc;
        }
    }
    if (off > limit)
        PANIC("offset <= reclen");
    // Whatever the encoders left unused is set to fill, so no bytes of the previous row stay in
    // the record.
    std::memset(rec + off, fill, limit - off);
    return 0;
}

int TmpTable::LoadRecord(int n) {
    if (recbuf.data() == nullptr)
        PANIC("recbuf != 0");
    return LoadFrom(recbuf.data(), n);
}

// Decodes a record into the expressions' results. The first n data fields keep their present
// values, but their bytes are still stepped over: with two Int fields and n = 1, decoding starts
// at offset 5.
int TmpTable::LoadFrom(const uint8_t* rec, int n) {
    uint64_t off = 0;
    for (size_t i = 0; i < data_fields.size(); i++) {
        const DataField& f = data_fields[i];
        if (static_cast<int>(i) < n)
            off += static_cast<uint64_t>(f.size) + 1;
        else
            VAL_ENTRY::GetValue(f.expr->Result(), rec, &off, static_cast<uint64_t>(f.size));
    }
    if (agg_expr_list == nullptr)
        return 0;
    for (size_t i = 0; i < agg_expr_list->size() && i < agg_slots_.size(); i++) {
        EXPR_UNARY_CALC* agg = (*agg_expr_list)[i];
        const AggSlot& slot = agg_slots_[i];
        // A folded state whose node has its values set up already: decoded without the set-up.
        if (fold_rows_ && agg->LoadFolded(slot.fold, rec + off)) {
            // LoadFolded gets the address, not off, so the whole slot is stepped over here: flag,
            // result and state.
            off +=
                static_cast<uint64_t>(slot.info.storage_length) + 1 + static_cast<uint64_t>(slot.state_size);
            continue;
        }
        // The result must be set up before GetValue decodes into it, and the state follows
        // directly behind it in the record.
        if (int rc = agg->SetupResult(&slot.info))
            return rc;
        VAL_ENTRY::GetValue(agg->result.get(), rec, &off, static_cast<uint64_t>(slot.info.storage_length));
        if (int rc = agg->GetData(rec, &off))
            return rc;
    }
    return 0;
}

// The limit is tested before counting, so a refused row leaves count unchanged.
int TmpTable::NewRecordNumber() {
    if (count >= tmp_limits().max_records)
        return TMPTBL_TOO_BIG("Temporary table of more than %llu rows",
                              static_cast<unsigned long long>(tmp_limits().max_records));
    count += 1;
    return 0;
}

// Replaces the content of recbuf; a record built there must be written or copied beforehand.
int TmpTable::ReadData(uint64_t recno, int line) {
    if (bf_read(data_file.get(), recno, recbuf.data(), line) != 0)
        return TMPTBL_FAIL(Q_FAILED);
    return 0;
}

namespace {

template <class T> int cmp3(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Values follow a one-byte flag and are usually unaligned, hence the copy instead of a pointer
// cast.
template <class T> T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// NULL sorts below every value and equals another NULL. Any other flag byte means the key is not
// laid out as the parts say, and panics.
int compare_part(const uint8_t* v1, const uint8_t* v2, int size, int type) {
    if (*v1 != Expr_NULL_FLAG && *v1 != Expr_NOT_NULL)
        PANIC("*v1 == Expr_NULL_FLAG || *v1 == Expr_NOT_NULL");
    if (*v2 != Expr_NULL_FLAG && *v2 != Expr_NOT_NULL)
        PANIC("*v2 == Expr_NULL_FLAG || *v2 == Expr_NOT_NULL");
    if (*v1 == Expr_NULL_FLAG || *v2 == Expr_NULL_FLAG)
        return *v1 == *v2 ? 0 : (*v1 == Expr_NULL_FLAG ? -1 : 1);
    const uint8_t* a = v1 + 1;
    const uint8_t* b = v2 + 1;
    switch (type) {
    case FldType_String: {
        int r = nls_collate_cmp(a, static_cast<size_t>(size), b, static_cast<size_t>(size));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    case FldType_Int:
        return cmp3(load<int32_t>(a), load<int32_t>(b));
    case FldType_Double:
        return cmp3(load<double>(a), load<double>(b));
    case FldType_Date:
    case FldType_Time:
    case FldType_Timestamp:
        return cmp3(load<int64_t>(a), load<int64_t>(b));
    default:
        PANIC("TmpTable::CompareIndex() invalid data type");
    }
}

} // namespace

// Walks two encoded keys part by part; param is the table whose parts describe them. Both keys
// must have the same layout, as one length serves for both.
int TmpTable::CompareIndex(const uint8_t* a, const uint8_t* b, int length, void* param) {
    if (param == nullptr)
        PANIC("param != 0");
    const auto* t = static_cast<const TmpTable*>(param);
    if (t->first_of_ > 0) {
        // The hash of the shown fields leads (SortInitFirstOf).
        if (int r = cmp3(tmp_load_u32(a), tmp_load_u32(b)))
            return r;
        a += 4;
        b += 4;
        length -= 4;
    }
    for (const KeyPart& k : t->key_parts) {
        // The part's bytes are taken off before it is read, so a key too short for its parts
        // panics instead of being read past its end.
        length -= k.size + 1;
        if (length < 0)
            PANIC("length >= 0");
        int r = compare_part(a, b, k.size, k.type);
        // Descending order turns the whole result, so NULL comes last there.
        if (r != 0)
            return k.desc ? -r : r;
        a += k.size + 1;
        b += k.size + 1;
    }
    // Bytes behind the last part break ties as raw memory and are not affected by desc. For a
    // 13-byte key with one Int part, 5 bytes belong to the part and 8 are compared here.
    if (length > 0) {
        int r = std::memcmp(a, b, static_cast<size_t>(length));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return 0;
}

bool TmpTable::SameRun(const uint8_t* a, const uint8_t* b) const {
    // The comparison takes a plain void pointer, hence the cast; it only reads the table.
    if (first_of_ == 0)
        return CompareIndex(a, b, idxlen, const_cast<TmpTable*>(this)) == 0;
    // Only the hash of the shown fields: the rows it makes equal may still differ in the ORDER BY
    // parts after it, and rows that differ may share it (IsDuplicate compares their fields).
    return tmp_load_u32(a) == tmp_load_u32(b);
}

// Tells whether the first key part's type can be turned into an integer prefix by IndexPrefix.
// Strings, which need collation, and doubles are left to the full comparison.
bool TmpTable::IndexPrefixes(int type) {
    return type == FldType_Int || type == FldType_Date || type == FldType_Time || type == FldType_Timestamp;
}

uint64_t TmpTable::IndexPrefix(const uint8_t* key, void* param) {
    const KeyPart& k = static_cast<const TmpTable*>(param)->key_parts.front();
    // NULL first, then the values with their sign bit turned, so that unsigned order is theirs;
    // the smallest 64-bit value meets NULL at 0, and the comparison parts them.
    uint64_t p = 0;
    if (key[0] != Expr_NULL_FLAG) {
        // Bit 32 marks a value, which keeps the smallest Int above NULL: NULL gives 0, -2147483648
        // gives 0x100000000, -1 gives 0x17FFFFFFF and 0 gives 0x180000000.
        if (k.type == FldType_Int)
            p = (uint64_t{1} << 32) | (static_cast<uint32_t>(load<int32_t>(key + 1)) ^ 0x80000000u);
        else
            p = static_cast<uint64_t>(load<int64_t>(key + 1)) ^ (uint64_t{1} << 63);
    }
    // The complement reverses unsigned order, matching the turned result in CompareIndex.
    return k.desc ? ~p : p;
}

// The hash fills the upper half, so prefixes order as the leading hash does in CompareIndex; equal
// ones say nothing about the parts behind it.
uint64_t TmpTable::HashPrefix(const uint8_t* key, void*) {
    return static_cast<uint64_t>(tmp_load_u32(key)) << 32;
}

// The destructor runs this as well, so it can follow an explicit Close; fields are therefore
// reset, not just released.
void TmpTable::Close() {
    gdebug_printf('V', 3, "TmpTable::Close() %p idxbuf=%p idxtmp=%p recbuf=%p", static_cast<void*>(this),
                  static_cast<void*>(idxbuf.data()), static_cast<void*>(idxtmp.data()),
                  static_cast<void*>(recbuf.data()));
    idxbuf.Free();
    idxtmp.Free();
    recbuf.Free();
    prev_key_.Free();
    scratch_.Free();
    run_recs_.clear();
    key_seen_ = false;
    first_of_ = 0;
    idxlen = reclen = 0;
    data_fields.clear();
    key_parts.clear();
    agg_slots_.clear();
    fold_rows_ = false;
    key_copies_.clear();
    row_fields_.clear();
    row_values_.clear();
    DropRawRows();
    queue_.Free();
    queue_head_ = queue_len_ = queue_cap_ = queue_ahead_ = 0;
    DetachAggregates();
    calcdist_sz = 0;
    count = 0;
    sort_ctx_reset(&s_ctx);
    // The counters live in the group context, so they are traced before it is freed.
    if (g_ctx != nullptr) {
        gdebug_printf('V', 2, "group_ctx: %u collisions (%u groups) [tmptbl:%d]", g_ctx->collisions,
                      g_ctx->groups, __LINE__);
        g_ctx.reset();
    }
    bf_close(&data_file);
    bf_close(&key_file);
}

// Besides summing flag and value bytes (an Int and a Date part give 5 + 9 = 14), this takes each
// part's type afresh from its expression, which the comparison and prefix functions then rely on.
// The sizes stay as AddKeyPart set them.
uint64_t TmpTable::KeyLength() {
    uint64_t len = 0;
    for (KeyPart& k : key_parts) {
        len += static_cast<uint64_t>(k.size) + 1;
        k.type = k.expr->Result()->ValType();
    }
    return len;
}
