// DBINFO modes about items: 101 item number, 102 item description, 103 all items, 104 a set's
// items, 114 a set's per-item values, 204 the sets holding an item.
#include "dbclient/info/info_internal.h"
#include "dbclient/schema/global_lookup.h"

namespace {

// The letter shown for an item: 4- and 8-byte reals as S and L, 4-byte integers as D.
char shown_type(const idb_item& it) {
    if (it.type == 'E' && it.size == 4)
        return 'S';
    if (it.type == 'E' && it.size == 8)
        return 'L';
    if (it.type == 'I' && it.size == 4)
        return 'D';
    return static_cast<char>(it.type);
}

// Gives the item position from 0, or a negative number when the qualifier is null or names no
// item. Callers must test for that before indexing the item table.
int item_arg(const idb_info_query& q) {
    return q.qual == nullptr ? -1 : idb__lookup_item(q.g, q.qual);
}

int describe_item(idb_info_query& q) {
    int item = item_arg(q);
    if (item < 0)
        return S_BAD;
    if (int rc = idb__info_fixed(q, 32))
        return rc;
    const idb_item& it = q.g->items[item];
    idb__info_put_name(q, 0, it.name);
    q.out[16] = static_cast<uint8_t>(shown_type(it));
    // Blanks fill the type up to four bytes, so the integers start at byte 20.
    q.out[17] = q.out[18] = q.out[19] = ' ';
    idb__info_put_int(q, 20, it.size);
    idb__info_put_int(q, 24, it.count);
    idb__info_put_int(q, 28, static_cast<int32_t>(it.value));
    return 0;
}

int set_items(idb_info_query& q, bool values) {
    // With always, the access test holds in open mode 13 too, where the set's index and path modes
    // skip it.
    int set = idb__info_set_arg(q, idb_info_access::always);
    if (set < 0)
        return S_BAD;
    std::vector<int32_t> list;
    // Both forms walk the same positions in the same order, so entry n of mode 114 belongs to
    // entry n of mode 104.
    for (int i = 0; i < q.g->sets[set].item_cnt; ++i)
        list.push_back(values ? static_cast<int32_t>(q.g->item_values[set][i])
                              : idb__info_list_item(q.g, set, i));
    return idb__info_list(q, list, 1, false);
}

// Searches the item list of every accessible set, since items carry no list of their sets here.
// Entries are marks, so a set at position 2 open for writing appears as -3. An item held by no
// accessible set gives count 0, not an error.
int sets_of_item(idb_info_query& q) {
    int item = item_arg(q);
    if (item < 0)
        return S_BAD;
    std::vector<int32_t> list;
    for (int s = 0; s < q.g->set_cnt; ++s) {
        int32_t mark = idb__info_mark(q, s);
        if (mark == 0)
            continue;
        // Members are item positions from 0, directly comparable with the looked-up position.
        for (int32_t member : q.g->sets[s].items)
            if (member == item)
                list.push_back(mark);
    }
    return idb__info_list(q, list, 1, false);
}

} // namespace

int idb__info_items(idb_info_query& q, int32_t mode) {
    switch (mode) {
    case 101: {
        // The lookup precedes the size test, so an unknown item is reported as S_BAD even when the
        // buffer is also too short.
        int item = item_arg(q);
        if (item < 0)
            return S_BAD;
        if (int rc = idb__info_fixed(q, 4))
            return rc;
        idb__info_put_int(q, 0, item + 1);
        return 0;
    }
    case 102:
        return describe_item(q);
    case 103: {
        // Item numbers are just positions plus 1. Three items give the integers 3, 1, 2, 3, which
        // take 16 bytes.
        std::vector<int32_t> list;
        for (int i = 0; i < q.g->item_cnt; ++i)
            list.push_back(i + 1);
        return idb__info_list(q, list, 1, false);
    }
    case 104:
        return set_items(q, false);
    case 114:
        return set_items(q, true);
    case 204:
        return sets_of_item(q);
    default:
        return IDB_BAD_MODE;
    }
}
