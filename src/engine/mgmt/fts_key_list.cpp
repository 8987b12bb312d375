// FtsKeyList: owned key entries, each padded to a multiple of four bytes.
#include <cstring>
#include <new>

#include "engine/mgmt/fts_expr_list.h"
#include "engine/mgmt/vdb.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/fts/expr_fts.h"
#include "expr/values/val_entry.h"

// Builds a list of search keys, either from one given value or from the conditions of one FROM
// entry. SetValue and SetFromExprs both empty the list first and then add through Append, which
// owns the allocation and padding. A failure comes back as a code, and entries added before it
// stay in the list.
FtsKeyList& FtsKeyList::operator=(FtsKeyList&& other) noexcept {
    if (this != &other) {
        entries_ = std::move(other.entries_);
        db_idx = other.db_idx;
        table_idx = other.table_idx;
        // Resets the source's indices to -1 too, since moving the vector leaves them as they were.
        other.Clear();
    }
    return *this;
}

void FtsKeyList::Clear() {
    entries_.clear();
    db_idx = -1;
    table_idx = -1;
}

int FtsKeyList::Append(const char* bytes, int length, int field_no) {
    if (length < 0)
        length = 0;
    Entry e;
    e.field_no = field_no;
    e.length = length;
    // Rounds up to a multiple of four: length 5 gives 8, length 4 stays 4, and 0 gives no buffer.
    e.room = (length + 3) / 4 * 4;
    if (e.room > 0) {
        // The trailing parentheses zero the buffer, so the padding, or the whole key when bytes is
        // null, reads as zeros.
        e.bytes.reset(new (std::nothrow) char[static_cast<size_t>(e.room)]());
        if (!e.bytes)
            return q_status = qerr(Q_NOMEMORY, "Q_NOMEMORY", "vdb", __LINE__);
        if (bytes != nullptr)
            std::memcpy(e.bytes.get(), bytes, static_cast<size_t>(length));
    }
    entries_.push_back(std::move(e));
    return 0;
}

int FtsKeyList::SetValue(const char* bytes, int length, int field_no) {
    Clear();
    return Append(bytes, length, field_no);
}

int FtsKeyList::SetFromExprs(const FtsExprList& list) {
    Clear();
    if (list.conditions.empty())
        PANIC("cnt > 0");
    for (EXPR_FTS* fts : list.conditions) {
        const EXPR_FTS::FieldHandle& f = fts->Field();
        // The first condition fixes the database and table; later ones must match it.
        if (entries_.empty()) {
            db_idx = f.db_idx;
            table_idx = f.table_idx;
        } else if (db_idx != f.db_idx) {
            PANIC("db_idx == fts->Field().db_idx");
        } else if (table_idx != f.table_idx) {
            PANIC("table_idx == fts->Field().table_idx");
        }
        const char* text = fts->BuildCondText();
        if (text == nullptr)
            return q_status = qerr(Q_INVEXPR, "Q_INVEXPR", "vdb", __LINE__);
        if (int rc = Append(text, static_cast<int>(std::strlen(text)), f.item_idx))
            return rc;
    }
    return 0;
}
