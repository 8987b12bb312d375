// Lookups by number and name in a schema description, and set access.
#include "dbclient/schema/global_lookup.h"

#include <cstring>

#include "common/charset.h"
#include "dbclient/schema/root_hash.h"

namespace {

int32_t number_of(const void* arg) {
    int32_t n;
    std::memcpy(&n, arg, sizeof n);
    return n;
}

// The argument's number when it lies in lo .. hi (1-based), else 0.
int32_t number_in(const void* arg, int64_t lo, int64_t hi) {
    // Zero can mean "not a number" because the callers pass a lo of 1 or more. The bounds are
    // 64-bit so that sums of counts passed in cannot wrap.
    int32_t n = number_of(arg);
    return n >= lo && n <= hi ? n : 0;
}

// Position of the first full-text field in the combined numbering: with 10 items and 3 indexes it
// is 13, which a caller passes as 14.
int first_fts(const idb_global* g) {
    return g->item_cnt + g->index_cnt;
}

bool fts_named(const idb_fts_field& f) {
    return f.name[0] != ' ';
}

// The fields searched: one set's list, or all fields for set -1. False for a bad set.
bool fts_range(const idb_global* g, int set, int& from, int& to) {
    if (set == -1) {
        from = 0;
        to = g->fts_fld_cnt;
        return true;
    }
    // fts_list is empty when the description has no full-text fields, so it must be tested before
    // it is indexed, even for a valid set.
    if (set < 0 || set >= g->set_cnt || g->fts_list.empty())
        return false;
    // A set without fields keeps count 0, so from equals to and the callers' loops do nothing.
    from = g->fts_list[set].first;
    to = from + g->fts_list[set].count;
    return true;
}

} // namespace

bool idb__prepare_name(const char* arg, int32_t charset, char (&out)[IDB_NAME_LEN]) {
    std::memset(out, ' ', IDB_NAME_LEN);
    int n = 0;
    // The length is tested before the byte is read, so a 16-character name needs no terminator and
    // nothing after its 16th byte is touched.
    while (n < IDB_NAME_LEN && arg[n] && arg[n] != ' ' && arg[n] != ';')
        ++n;
    if (n == 0)
        return false;
    // A negative charset (the default in idb_global is -1) falls back to ISO 8859-1. With a null
    // table the bytes are copied unchanged. For example "cust-no;" becomes "CUST-NO" followed by
    // nine blanks.
    const unsigned char* upc = zv__charset_upshift_table(charset < 0 ? ZV_CHARSET_ISO8859_1 : charset);
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(arg[i]);
        out[i] = static_cast<char>(upc ? upc[c] : c);
    }
    return true;
}

int idb__lookup_set(const idb_global* g, const void* arg) {
    // With 5 sets, the number 3 gives position 2, while 6 is out of range and its bytes are then
    // read as a name.
    if (int32_t n = number_in(arg, 1, g->set_cnt))
        return n - 1;
    char name[IDB_NAME_LEN];
    if (!idb__prepare_name(static_cast<const char*>(arg), g->charset, name))
        return -1;
    return idb__find_name_hash(g->set_hash, name, [&](int i) { return g->sets[i].name; });
}

int idb__find_item_name(const idb_global* g, const void* arg) {
    char name[IDB_NAME_LEN];
    if (!idb__prepare_name(static_cast<const char*>(arg), g->charset, name))
        return -1;
    return idb__find_name_hash(g->item_hash, name, [&](int i) { return g->items[i].name; });
}

int idb__lookup_item(const idb_global* g, const void* arg) {
    if (int32_t n = number_in(arg, 1, g->item_cnt))
        return n - 1;
    return idb__find_item_name(g, arg);
}

int idb__lookup_index(const idb_global* g, const void* arg) {
    if (g->index_cnt == 0)
        return -1;
    // Index numbers start after the items: with 10 items and 3 indexes, 11 to 13 are accepted and
    // give 10 to 12.
    if (int32_t n = number_in(arg, int64_t{g->item_cnt} + 1, int64_t{g->item_cnt} + g->index_cnt))
        return n - 1;
    char name[IDB_NAME_LEN];
    if (!idb__prepare_name(static_cast<const char*>(arg), g->charset, name))
        return -1;
    int pos = idb__find_name_hash(g->index_hash, name, [&](int i) { return g->indexes[i].name; });
    // The hash holds positions within the index table, so item_cnt is added to give the same
    // combined position as the numeric branch.
    return pos < 0 ? -1 : g->item_cnt + pos;
}

int idb__lookup_fts_name(const idb_global* g, int set, const void* arg) {
    if (g->fts_fld_cnt == 0)
        return -1;
    int from = 0, to = 0;
    if (!fts_range(g, set, from, to))
        return -1;
    char name[IDB_NAME_LEN];
    if (!idb__prepare_name(static_cast<const char*>(arg), g->charset, name))
        return -1;
    int found = -1;
    for (int i = from; i < to; ++i) {
        const idb_fts_field& f = g->fts[i];
        if (!fts_named(f) || std::memcmp(f.name, name, IDB_NAME_LEN) != 0)
            continue;
        // Within one set the first match is enough. Across all sets the loop must run to the end
        // to notice a second field of the same name.
        if (set != -1)
            return first_fts(g) + i;
        if (found >= 0)
            return -1; // the same name in two sets: ambiguous
        found = i;
    }
    if (found >= 0)
        return first_fts(g) + found;
    // Runs only when no field's own name matched. Fields with a name of their own are skipped
    // here, so they cannot be found through their item's name.
    for (int i = from; i < to; ++i) {
        const idb_fts_field& f = g->fts[i];
        if (fts_named(f) || f.seg_cnt != 1)
            continue;
        if (std::memcmp(g->items[f.seg[0].item].name, name, IDB_NAME_LEN) == 0)
            return first_fts(g) + i;
    }
    return -1;
}

int idb__lookup_fts_field(const idb_global* g, int set, const void* arg) {
    if (int32_t n = number_in(arg, int64_t{first_fts(g)} + 1, int64_t{first_fts(g)} + g->fts_fld_cnt)) {
        // Takes the combined number back to a position in fts: with 10 items and 3 indexes, number
        // 15 is field 1. A number belonging to another set gives -1 at once and is not retried as
        // a name.
        int field = n - 1 - first_fts(g);
        return set == -1 || g->fts[field].set == set ? n - 1 : -1;
    }
    return idb__lookup_fts_name(g, set, arg);
}

int idb__parse_item_ref(const idb_global* g, const void* arg, char (&name_out)[IDB_NAME_LEN]) {
    if (int32_t n = number_in(arg, 1, g->item_cnt))
        return n - 1;
    // With 10 items, 3 indexes and 4 fields this accepts 14 to 17. Numbers 11 to 13 pass both
    // tests and are taken as name bytes. name_out is left untouched when a number is recognised.
    if (int32_t n = number_in(arg, int64_t{first_fts(g)} + 1, int64_t{first_fts(g)} + g->fts_fld_cnt))
        return n - 1;
    if (!idb__prepare_name(static_cast<const char*>(arg), g->charset, name_out))
        return -1;
    return -2;
}

int idb__set_access(const idb_global* g, int set) {
    if (set < 0 || set >= g->set_cnt)
        return 0;
    uint32_t a = g->sets[set].access;
    // The write bit is tested first, so an access word of 3 gives -1, not 1.
    if (a & 2)
        return -1;
    if (a & 1)
        return 1;
    return 0;
}
