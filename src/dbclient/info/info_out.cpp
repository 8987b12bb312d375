// Writers of DBINFO answers and the helpers the mode handlers share (see info_internal.h).
#include <cstring>

#include "common/bytes.h"
#include "dbclient/info/info_internal.h"
#include "dbclient/schema/global_lookup.h"

// The offset is not checked against the buffer. Callers must first pass the size test of
// idb__info_fixed, idb__info_whole or idb__info_list.
void idb__info_put_int(const idb_info_query& q, int offset, int32_t value) {
    store32(q.out + offset, static_cast<uint32_t>(value), q.order);
}

void idb__info_put_name(const idb_info_query& q, int offset, const char* name16) {
    // Copies the full field with its blanks and adds no NUL, so the source must hold IDB_NAME_LEN
    // readable bytes.
    std::memcpy(q.out + offset, name16, IDB_NAME_LEN);
}

namespace {
// A length of 0 is never too small, which is what makes it mean unchecked.
bool checked_below(const idb_info_query& q, int size) {
    return q.length != 0 && q.length < size;
}
} // namespace

int idb__info_fixed(idb_info_query& q, int size) {
    // Set before the test, so the caller learns the needed length when the answer does not fit.
    q.info_len = size;
    if (checked_below(q, size))
        return IDB_SHORT_BUFFER;
    std::memset(q.out, 0, static_cast<size_t>(size));
    return 0;
}

int idb__info_whole(idb_info_query& q, int size) {
    q.info_len = size;
    return checked_below(q, size) ? IDB_SHORT_BUFFER : 0;
}

int idb__info_list(idb_info_query& q, const std::vector<int32_t>& entries, int per_entry, bool partial) {
    const int ints = static_cast<int>(entries.size());
    // The count takes 4 bytes and each integer 4 more: two entries of three integers need 4 + 24 =
    // 28.
    q.info_len = 4 + 4 * ints;
    if (checked_below(q, 4))
        return IDB_SHORT_BUFFER;
    idb__info_put_int(q, 0, ints / per_entry);
    if (partial) {
        // Rounds down to whole entries. With length 20 and three integers per entry, 16 bytes hold
        // four integers, of which three are written.
        const int room = q.length == 0 ? ints : (q.length - 4) / 4 / per_entry * per_entry;
        for (int i = 0; i < ints && i < room; ++i)
            idb__info_put_int(q, 4 + 4 * i, entries[i]);
    }
    // By now the count is stored, and with partial the fitting entries too; they stay in the
    // buffer along with the short-buffer result.
    if (checked_below(q, q.info_len))
        return IDB_SHORT_BUFFER;
    if (!partial)
        for (int i = 0; i < ints; ++i)
            idb__info_put_int(q, 4 + 4 * i, entries[i]);
    return 0;
}

int32_t idb__info_mark(const idb_info_query& q, int set) {
    const int32_t number = set + 1;
    // Comes before the access lookup, so in this mode every set counts as readable and no mark is
    // 0 or negative.
    if (q.open_mode == 13)
        return number;
    int access = idb__set_access(q.g, set);
    if (access == 0)
        return 0;
    // Negative access means writing is allowed. For position 4 that gives -5, but +5 in open modes
    // 8 and 9.
    if (access < 0 && q.open_mode != 8 && q.open_mode != 9)
        return -number;
    return number;
}

int idb__info_set_arg(const idb_info_query& q, idb_info_access check) {
    if (q.qual == nullptr)
        return -1;
    int set = idb__lookup_set(q.g, q.qual);
    if (set < 0)
        return -1;
    bool needed =
        check == idb_info_access::always || (check == idb_info_access::unless13 && q.open_mode != 13);
    // Refusal returns the same -1 as an unknown set, so callers cannot tell the two apart.
    if (needed && idb__set_access(q.g, set) == 0)
        return -1;
    return set;
}

int32_t idb__info_list_item(const idb_global* g, int set, int pos) {
    return g->sets[set].items[pos] + 1;
}

int32_t idb__info_path_item(const idb_global* g, int set, const idb_path& p, int pos) {
    // Search and sort positions count within the detail set's items. Using the master's own list
    // would name the wrong item.
    int detail = g->sets[set].type == 'D' ? set : p.set;
    return idb__info_list_item(g, detail, pos);
}

// With 100 items and 10 indexes, field 0 gets number 111.
int32_t idb__info_field_number(const idb_global* g, int f) {
    return g->item_cnt + g->index_cnt + f + 1;
}
