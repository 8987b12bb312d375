// DBINFO modes about sets: 201 set number with access mark, -202 set description from the
// schema, 203 all sets, 301 and 303 paths, 302 the set's key.
#include "dbclient/info/info_internal.h"

namespace {

// Every type other than D counts as a master.
bool is_master(const idb_set& s) {
    return s.type != 'D';
}

// Sort position of path `p` of set `set`. A master's own path carries none; the detail set's path
// back to this master with the same search item supplies it. -1 for none.
int path_sort(const idb_global* g, int set, const idb_path& p) {
    // A detail set's value is final even when negative; only a master goes on to look at the other
    // side.
    if (p.sort >= 0 || !is_master(g->sets[set]))
        return p.sort;
    // Both search values are positions in the detail set's item list, so they can be compared
    // directly. They tell apart several paths between the same two sets, and the first match is
    // used.
    for (const idb_path& back : g->sets[p.set].path)
        if (back.set == set && back.search == p.search)
            return back.sort;
    return -1;
}

int paths(idb_info_query& q, bool with_sort) {
    int set = idb__info_set_arg(q, idb_info_access::unless13);
    if (set < 0)
        return S_BAD;
    const idb_set& s = q.g->sets[set];
    std::vector<int32_t> list;
    for (const idb_path& p : s.path) {
        list.push_back(p.set + 1);
        // The path is seen from this set, so p.set is the related set, while the search item comes
        // from whichever of the two is the detail set.
        list.push_back(idb__info_path_item(q.g, set, p, p.search));
        if (with_sort) {
            int sort = path_sort(q.g, set, p);
            // No sort item is reported as 0. The test also keeps -1 from being used as a position
            // in the item list.
            list.push_back(sort < 0 ? 0 : idb__info_path_item(q.g, set, p, sort));
        }
    }
    // The count is in paths, not integers: two paths with sort items are six integers, stored with
    // count 2.
    return idb__info_list(q, list, with_sort ? 3 : 2, false);
}

int key(idb_info_query& q) {
    int set = idb__info_set_arg(q, idb_info_access::unless13);
    if (set < 0)
        return S_BAD;
    // Clears both integers first. A master therefore leaves the second one 0, and a detail set
    // without paths answers 0, 0.
    if (int rc = idb__info_fixed(q, 8))
        return rc;
    const idb_set& s = q.g->sets[set];
    if (is_master(s)) {
        idb__info_put_int(q, 0, idb__info_list_item(q.g, set, s.key_item));
    } else if (!s.path.empty()) {
        // Only the first path in the set's list is reported: its search item, then the number of
        // the related set.
        idb__info_put_int(q, 0, idb__info_path_item(q.g, set, s.path[0], s.path[0].search));
        idb__info_put_int(q, 4, s.path[0].set + 1);
    }
    return 0;
}

int describe_set(idb_info_query& q) {
    int set = idb__info_set_arg(q, idb_info_access::unless13);
    if (set < 0)
        return S_BAD;
    if (int rc = idb__info_fixed(q, 32))
        return rc;
    const idb_set& s = q.g->sets[set];
    idb__info_put_name(q, 0, s.name);
    q.out[16] = static_cast<uint8_t>(s.type);
    q.out[17] = q.out[18] = q.out[19] = ' ';
    // The last integer written; bytes 24 to 31 keep the zeros from idb__info_fixed.
    idb__info_put_int(q, 20, s.rec_len);
    return 0;
}

} // namespace

int idb__info_sets(idb_info_query& q, int32_t mode) {
    switch (mode) {
    case 201: {
        // No access test is asked for here because the mark settles it: 0 means no access and
        // becomes S_BAD. An unknown set skips idb__info_mark, which would use -1 as a position.
        int set = idb__info_set_arg(q, idb_info_access::none);
        int32_t mark = set < 0 ? 0 : idb__info_mark(q, set);
        if (mark == 0)
            return S_BAD;
        if (int rc = idb__info_fixed(q, 4))
            return rc;
        idb__info_put_int(q, 0, mark);
        return 0;
    }
    case -202:
        return describe_set(q);
    case 203: {
        std::vector<int32_t> list;
        // Sets without access are left out, so the count can be below set_cnt and an entry's place
        // does not give the set number.
        for (int s = 0; s < q.g->set_cnt; ++s)
            if (int32_t mark = idb__info_mark(q, s))
                list.push_back(mark);
        return idb__info_list(q, list, 1, false);
    }
    case 301:
        return paths(q, false);
    case 302:
        return key(q);
    case 303:
        return paths(q, true);
    default:
        return IDB_BAD_MODE;
    }
}
