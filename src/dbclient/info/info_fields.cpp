// DBINFO modes about full-text fields: 511 field number and 512 field description (qualified by a
// set and a field), 513 all fields, 514 a set's fields.
#include "common/gdebug.h"
#include "dbclient/info/info_internal.h"
#include "dbclient/schema/global_lookup.h"

namespace {

// The qualifier's set part (bytes 0-15) and field part (from byte 16): the field's position
// among the full-text fields, or -1. *set_no gets the 1-based set number, 0 for all sets.
int field_arg(const idb_info_query& q, int* set_no) {
    *set_no = 0;
    if (q.qual == nullptr)
        return -1;
    int set = idb__lookup_set(q.g, q.qual);
    if (set < 0) {
        const uint8_t c = q.qual[0];
        if (c != 0 && c != ' ' && c != ';')
            return -1;
    }
    *set_no = set + 1;
    int combined = idb__lookup_fts_field(q.g, set, q.qual + 16);
    return combined < 0 ? -1 : combined - q.g->item_cnt - q.g->index_cnt;
}

// 512: the name (or its single segment's item name), further values 4, 5, 2, 3, 6, 7, 8, the
// segment count, further value 1, then per segment {item, value, value, 0}.
int describe(idb_info_query& q, int f) {
    if (int rc = idb__info_fixed(q, 180))
        return rc;
    const idb_fts_field& fld = q.g->fts[f];
    const bool own_name = fld.name[0] != ' ';
    idb__info_put_name(q, 0, own_name || fld.seg.empty() ? fld.name : q.g->items[fld.seg[0].item].name);
    static const int kShown[] = {3, 4, 1, 2, 5, 6, 7};
    int at = 16;
    for (int k : kShown) {
        idb__info_put_int(q, at, static_cast<int32_t>(fld.values[k]));
        at += 4;
    }
    idb__info_put_int(q, 44, fld.seg_cnt);
    idb__info_put_int(q, 48, static_cast<int32_t>(fld.values[0]));
    at = 52;
    for (size_t i = 0; i < fld.seg.size() && i < IDB_MAX_SEGMENTS; ++i) {
        idb__info_put_int(q, at, fld.seg[i].item + 1);
        idb__info_put_int(q, at + 4, fld.seg[i].value1);
        idb__info_put_int(q, at + 8, fld.seg[i].value2);
        at += 16;
    }
    return 0;
}

int field(idb_info_query& q, int32_t mode) {
    int set_no = 0;
    int f = field_arg(q, &set_no);
    if (f < 0)
        return S_BAD;
    const int32_t number = idb__info_field_number(q.g, f);
    gdebug_printf('P', 2, "info%d: setno=%d fldno=%d", mode, set_no, number);
    if (mode == 512)
        return describe(q, f);
    if (int rc = idb__info_fixed(q, 4))
        return rc;
    idb__info_put_int(q, 0, number);
    return 0;
}

} // namespace

int idb__info_fields(idb_info_query& q, int32_t mode) {
    switch (mode) {
    case 511:
    case 512:
        return field(q, mode);
    case 513: {
        std::vector<int32_t> list;
        for (int f = 0; f < q.g->fts_fld_cnt; ++f)
            list.push_back(idb__info_field_number(q.g, f));
        return idb__info_list(q, list, 1, false);
    }
    case 514: {
        int set = idb__info_set_arg(q, idb_info_access::unless13);
        if (set < 0)
            return S_BAD;
        std::vector<int32_t> list;
        if (!q.g->fts_list.empty()) {
            const idb_fts_list& l = q.g->fts_list[set];
            for (int f = l.first; f < l.first + l.count; ++f)
                list.push_back(idb__info_field_number(q.g, f));
        }
        return idb__info_list(q, list, 1, false);
    }
    default:
        return IDB_BAD_MODE;
    }
}
