// DBINFO modes about sets and their full-text fields: 515 the sets of the fields named by an item,
// a field or a name; 521 a set's fields with their master; 522 the sets related through full-text
// fields; 523 the sets where a full-text search can start.
#include <cstring>

#include "common/gdebug.h"
#include "dbclient/info/info_internal.h"
#include "dbclient/schema/global_lookup.h"

namespace {

// A blank first byte alone marks a field without its own name; the other 15 bytes are not looked
// at.
bool has_own_name(const idb_fts_field& f) {
    return f.name[0] != ' ';
}

// A field without a name of its own is named after its single segment's item.
bool named_after(const idb_fts_field& f, int item) {
    return !has_own_name(f) && f.seg_cnt == 1 && !f.seg.empty() && f.seg[0].item == item;
}

// The list table may be empty as a whole, so that is tested before it is indexed by set.
bool has_fields(const idb_global* g, int set) {
    return !g->fts_list.empty() && g->fts_list[set].count > 0;
}

// Scans every field, because the link is stored on the field and not on the set it points to.
bool is_mset_of_any(const idb_global* g, int set) {
    for (const idb_fts_field& f : g->fts)
        if (f.mset == set)
            return true;
    return false;
}

int sets_of_fields(idb_info_query& q) {
    const idb_global* g = q.g;
    char name[IDB_NAME_LEN];
    // One number space covers items, then indexes, then fields, counted from 0. With 100 items and
    // 10 indexes, a result of 112 is field position 2. A result of -2 means the qualifier was a
    // name, now held in name; other negative results are refused.
    int ref = q.qual == nullptr ? -1 : idb__parse_item_ref(g, q.qual, name);
    std::vector<int> found; // field positions
    const int first_field = g->item_cnt + g->index_cnt;
    if (ref >= first_field) {
        gdebug_printf('P', 2, "info515: fldno=%d", ref + 1);
        found.push_back(ref - first_field);
    } else if (ref >= 0) {
        // An item number selects the fields that take their name from that item, not every field
        // with the item among its segments. No such field is an error rather than an empty list.
        gdebug_printf('P', 2, "info515: itemno=%d", ref + 1);
        for (int f = 0; f < g->fts_fld_cnt; ++f)
            if (named_after(g->fts[f], ref))
                found.push_back(f);
        if (found.empty())
            return S_BAD;
    } else if (ref == -2) {
        gdebug_printf('P', 2, "info515: name=%.16s", name);
        for (int f = 0; f < g->fts_fld_cnt; ++f)
            if (has_own_name(g->fts[f]) && std::memcmp(g->fts[f].name, name, IDB_NAME_LEN) == 0)
                found.push_back(f);
        // The name may also belong to an item, so fields named after it are added to the direct
        // matches. No field is found twice, because named_after rejects those with a name of their
        // own.
        int item = idb__find_item_name(g, name);
        if (item >= 0)
            for (int f = 0; f < g->fts_fld_cnt; ++f)
                if (named_after(g->fts[f], item))
                    found.push_back(f);
        if (found.empty())
            return S_BAD;
    } else {
        return S_BAD;
    }
    // One entry per field, so a set with two matching fields is listed twice. Sets whose mark is 0
    // are left out, which can make the list empty while the call still succeeds.
    std::vector<int32_t> list;
    for (int f : found)
        if (int32_t mark = idb__info_mark(q, g->fts[f].set))
            list.push_back(mark);
    return idb__info_list(q, list, 1, true);
}

int fields_with_master(idb_info_query& q) {
    const idb_global* g = q.g;
    int set = idb__info_set_arg(q, idb_info_access::none);
    if (set < 0 || !has_fields(g, set))
        return S_BAD;
    // The size depends on the field count: a 20-byte head and 8 bytes per field, so three fields
    // need 44. The test comes before the first write, so a short buffer is left unchanged.
    const idb_fts_list& l = g->fts_list[set];
    if (int rc = idb__info_whole(q, 20 + 8 * l.count))
        return rc;
    int32_t master = 0, search = 0;
    // Looks for a field tied to another set. The loop does not stop at the first one, so the last
    // such field decides, and both values stay 0 if there is none.
    for (int f = l.first; f < l.first + l.count; ++f) {
        const idb_fts_field& fld = g->fts[f];
        if (fld.mset < 0 || fld.mset == fld.set)
            continue;
        // path_idx counts within the paths of the set being described, not those of the master.
        const idb_path& p = g->sets[set].path[fld.path_idx];
        master = fld.mset + 1;
        search = idb__info_path_item(g, set, p, p.search);
    }
    idb__info_put_int(q, 0, set + 1);
    idb__info_put_int(q, 4, master);
    idb__info_put_int(q, 8, search);
    idb__info_put_int(q, 12, 0);
    idb__info_put_int(q, 16, l.count);
    for (int i = 0; i < l.count; ++i) {
        // Fields of a set lie side by side from l.first, so i gives both the field and its place
        // in the answer: the pair for i = 2 starts at byte 36.
        idb__info_put_int(q, 20 + 8 * i, idb__info_field_number(g, l.first + i));
        idb__info_put_int(q, 24 + 8 * i, static_cast<int32_t>(g->fts[l.first + i].values[4]));
    }
    return 0;
}

int related_sets(idb_info_query& q) {
    const idb_global* g = q.g;
    int set = idb__info_set_arg(q, idb_info_access::none);
    if (set < 0)
        return S_BAD;
    std::vector<int32_t> list;
    // A set with no fields that no field points to gives a list with count 0 and not S_BAD.
    if (g->fts_fld_cnt > 0 && (has_fields(g, set) || is_mset_of_any(g, set))) {
        // A detail set is first replaced by the master of its first linked field, so asking from
        // either side leads to the same group. If the detail set at position 4 has a field whose
        // mset is 1, the list opens with 2 and goes on with the sets of all fields pointing to
        // position 1, among them 5.
        int start = set;
        if (g->sets[set].type == 'D' && has_fields(g, set)) {
            const idb_fts_list& l = g->fts_list[set];
            for (int f = l.first; f < l.first + l.count; ++f)
                if (g->fts[f].mset >= 0) {
                    start = g->fts[f].mset;
                    break;
                }
        }
        list.push_back(start + 1);
        // Comparing with the last entry is enough to drop repeats from one set, because its fields
        // are adjacent in the table. A start that is still a detail set has no group and is listed
        // alone.
        if (g->sets[start].type != 'D')
            for (const idb_fts_field& f : g->fts)
                if (f.mset == start && f.set + 1 != list.back())
                    list.push_back(f.set + 1);
    }
    return idb__info_list(q, list, 1, true);
}

// Numbers are plain s + 1 without access marks, and no set is left out for lack of access.
int search_starts(idb_info_query& q) {
    const idb_global* g = q.g;
    std::vector<int32_t> list;
    for (int s = 0; s < g->set_cnt; ++s) {
        bool start = false;
        if (g->sets[s].type == 'D') {
            if (has_fields(g, s)) {
                start = true;
                const idb_fts_list& l = g->fts_list[s];
                // One field linked to a master rules the detail set out; the search then starts at
                // that master, which the other branch lists.
                for (int f = l.first; f < l.first + l.count; ++f)
                    start = start && g->fts[f].mset < 0;
            }
        } else {
            start = has_fields(g, s) || is_mset_of_any(g, s);
        }
        if (start)
            list.push_back(s + 1);
    }
    return idb__info_list(q, list, 1, true);
}

} // namespace

int idb__info_fts_sets(idb_info_query& q, int32_t mode) {
    switch (mode) {
    case 515:
        return sets_of_fields(q);
    case 521:
        return fields_with_master(q);
    case 522:
        return related_sets(q);
    case 523:
        return search_starts(q);
    default:
        return IDB_BAD_MODE;
    }
}
