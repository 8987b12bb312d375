// FtsKeyList: owned key entries, each padded to a multiple of four bytes.
#include <cstring>
#include <new>

#include "engine/mgmt/vdb.h"
#include "engine/util/qstatus.h"

FtsKeyList& FtsKeyList::operator=(FtsKeyList&& other) noexcept {
    if (this != &other) {
        entries_ = std::move(other.entries_);
        db_idx = other.db_idx;
        table_idx = other.table_idx;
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
    e.room = (length + 3) / 4 * 4;
    if (e.room > 0) {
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
