// DBINFO modes about indexes: 501 index number, 502 and 506 index descriptions, 503 all indexes,
// 504 a set's indexes, 505 the sets that have an index.
#include "dbclient/info/info_internal.h"
#include "dbclient/schema/global_lookup.h"

namespace {

// Position of the qualifier's index in the index table, or -1.
int index_arg(const idb_info_query& q) {
    if (q.qual == nullptr)
        return -1;
    // Index numbers follow the items in the combined numbering. With 100 items, combined position
    // 103 is entry 3 of the index table.
    int combined = idb__lookup_index(q.g, q.qual);
    return combined < 0 ? -1 : combined - q.g->item_cnt;
}

// 502: name, segment count, per segment {item, length}. 506: name, attribute, segment count, per
// segment {item, second value, length, 0}.
int describe(idb_info_query& q, bool long_form) {
    int ix = index_arg(q);
    if (ix < 0)
        return S_BAD;
    // Both sizes have room for eight segments: 16 + 4 + 8 * 8 = 84 and 16 + 4 + 4 + 8 * 16 = 152.
    // The whole area is zeroed, so places for segments the index does not have read as 0.
    if (int rc = idb__info_fixed(q, long_form ? 152 : 84))
        return rc;
    const idb_index& x = q.g->indexes[ix];
    idb__info_put_name(q, 0, x.name);
    int at = 16;
    if (long_form) {
        idb__info_put_int(q, at, static_cast<int32_t>(x.attr));
        at += 4;
    }
    idb__info_put_int(q, at, x.seg_cnt);
    at += 4;
    // The stored count is the index's own, while the loop also stops at IDB_MAX_SEGMENTS to stay
    // within the fixed answer.
    for (int i = 0; i < x.seg_cnt && i < IDB_MAX_SEGMENTS; ++i) {
        const idb_index_seg& seg = x.seg[i];
        idb__info_put_int(q, at, seg.item + 1);
        if (long_form) {
            idb__info_put_int(q, at + 4, seg.value);
            idb__info_put_int(q, at + 8, seg.length);
            // Steps over 16 bytes although 12 were written; the fourth integer keeps the zero from
            // idb__info_fixed.
            at += 16;
        } else {
            idb__info_put_int(q, at + 4, seg.length);
            at += 8;
        }
    }
    return 0;
}

int sets_with_index(idb_info_query& q) {
    int ix = index_arg(q);
    if (ix < 0)
        return S_BAD;
    // The sets' index entries hold combined positions, so the table position is turned back before
    // comparing.
    const int combined = q.g->item_cnt + ix;
    std::vector<int32_t> list;
    for (int s = 0; s < q.g->set_cnt; ++s) {
        // Taken once per set, before its entries are searched, so sets without access are skipped
        // early.
        int32_t mark = idb__info_mark(q, s);
        if (mark == 0)
            continue;
        // Does not stop at a match, so the mark is added once for each entry that names the index.
        for (const idb_set_index& e : q.g->sets[s].index)
            if (e.index == combined)
                list.push_back(mark);
    }
    return idb__info_list(q, list, 1, false);
}

} // namespace

int idb__info_indexes(idb_info_query& q, int32_t mode) {
    switch (mode) {
    case 501: {
        int ix = index_arg(q);
        if (ix < 0)
            return S_BAD;
        if (int rc = idb__info_fixed(q, 4))
            return rc;
        // Callers count from 1 in the combined numbering: with 100 items, table position 2 is
        // reported as 103.
        idb__info_put_int(q, 0, q.g->item_cnt + ix + 1);
        return 0;
    }
    case 502:
        return describe(q, false);
    case 503: {
        std::vector<int32_t> list;
        // Lists the whole index table with no access test, unlike mode 504, which refuses a set
        // without access.
        for (int i = 0; i < q.g->index_cnt; ++i)
            list.push_back(q.g->item_cnt + i + 1);
        return idb__info_list(q, list, 1, false);
    }
    case 504: {
        int set = idb__info_set_arg(q, idb_info_access::unless13);
        if (set < 0)
            return S_BAD;
        std::vector<int32_t> list;
        for (const idb_set_index& e : q.g->sets[set].index)
            list.push_back(e.index + 1);
        return idb__info_list(q, list, 1, false);
    }
    case 505:
        return sets_with_index(q);
    case 506:
        return describe(q, true);
    default:
        return IDB_BAD_MODE;
    }
}
