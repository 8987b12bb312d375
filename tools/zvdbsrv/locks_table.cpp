// zvdbsrv lock table: conflicts, release and waiting (see locks_table.h).
#include "zvdbsrv/locks_table.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <span>

#include "zvdbsrv/element_order.h"

namespace {

// Orders two values of one item: values of the element's size as the store orders them, others
// by bytes, a shorter one first where one is the start of the other.
int compare_values(const ZvItem& it, std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() == b.size() && static_cast<int>(a.size()) == it.size)
        return zv_compare_element(it.type, it.size, a.data(), b.data());
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0)
        return c < 0 ? -1 : 1;
    // The common part is equal here, so length decides: "AB" comes before "ABC".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Two entry locks under the same item cover common values: their ranges overlap.
bool ranges_overlap(const ZvItem& it, const ZvLock& x, const ZvLock& y) {
    // x's lower end is at most y's upper end, and the other way round; '<' has no lower end,
    // '>' no upper end.
    const bool x_below_y = x.op == '<' || y.op == '>' || compare_values(it, x.value, y.value) <= 0;
    // With x "<= 5" and y "= 7", x_below_y holds since x has no lower end, but 7 <= 5 fails, so
    // they do not overlap. With y "= 5" both hold: the ends belong to the ranges.
    const bool y_below_x = y.op == '<' || x.op == '>' || compare_values(it, y.value, x.value) <= 0;
    return x_below_y && y_below_x;
}

// A set of -1 stands for every set, so it meets whichever set the other lock names.
bool same_set(const ZvLock& a, const ZvLock& b) {
    return a.set < 0 || b.set < 0 || a.set == b.set;
}

// The condition of asking `want` while `have` is held by another connection, or 0.
int32_t pair_conflict(const ZvSchema& schema, const ZvLock& want, const ZvLock& have) {
    using K = ZvLock::Kind;
    // The order of the tests picks the condition: past this one both locks are Set or Entries, and
    // once the held lock is not Set it can only be Entries.
    if (want.kind == K::Database || have.kind == K::Database)
        return ZV_LOCK_DATABASE;
    if (!same_set(want, have))
        return 0;
    if (have.kind == K::Set)
        return ZV_LOCK_SET;
    if (want.kind == K::Set)
        return ZV_LOCK_ENTRIES;
    // Ranges under different items cannot be compared, and one record may fall in both, so this is
    // a conflict whatever the values.
    if (want.item != have.item)
        return ZV_LOCK_ITEM;
    // An item outside the schema counts as overlapping, which refuses the lock instead of indexing
    // past the items.
    if (want.item < 0 || static_cast<size_t>(want.item) >= schema.items.size())
        return ZV_LOCK_SAME;
    return ranges_overlap(schema.items[static_cast<size_t>(want.item)], want, have) ? ZV_LOCK_SAME : 0;
}

// The bytes of item `item` within a record of `set` (a view into rec), or empty when the set does
// not hold it.
std::span<const uint8_t> item_value(const ZvSchema& schema, int set, int item, const uint8_t* rec) {
    // Items lie back to back in the set's order: after items of 4 bytes and 2 x 8 bytes, the third
    // starts at 20.
    size_t off = 0;
    for (int pos : schema.sets[static_cast<size_t>(set)].items) {
        const ZvItem& it = schema.items[static_cast<size_t>(pos)];
        const size_t len = static_cast<size_t>(it.size) * static_cast<size_t>(it.count);
        if (pos == item)
            return {rec + off, len};
        off += len;
    }
    return {};
}

// True when the lock covers the record (a record of `set`, in the store's form).
bool covers(const ZvSchema& schema, const ZvLock& l, int set, const uint8_t* rec) {
    if (l.kind == ZvLock::Kind::Database)
        return true;
    if (l.set >= 0 && l.set != set)
        return false;
    if (l.kind == ZvLock::Kind::Set)
        return true;
    // Database and set locks are settled above without the record, so they cover even a null one;
    // an entry lock needs its bytes.
    if (rec == nullptr || l.item < 0 || static_cast<size_t>(l.item) >= schema.items.size())
        return false;
    const std::span<const uint8_t> v = item_value(schema, set, l.item, rec);
    if (v.empty())
        return false;
    const int c = compare_values(schema.items[static_cast<size_t>(l.item)], v, l.value);
    return l.op == '<' ? c <= 0 : (l.op == '>' ? c >= 0 : c == 0);
}

} // namespace

bool ZvLockTable::blocks_write(uint32_t conn, int db, const ZvSchema& schema, int set, const uint8_t* before,
                               const uint8_t* after) const {
    auto it = held_.find(db);
    if (it == held_.end())
        return false;
    for (const Held& h : it->second) {
        if (h.conn == conn)
            continue;
        // Testing both images stops an update from moving a record out of a locked range as well
        // as into one.
        if (covers(schema, h.lock, set, before) || covers(schema, h.lock, set, after))
            return true;
    }
    return false;
}

int32_t ZvLockTable::conflict(uint32_t conn, int db, const ZvSchema& schema, const std::vector<ZvLock>& want,
                              std::vector<uint32_t>* holders) const {
    auto it = held_.find(db);
    if (it == held_.end())
        return 0;
    int32_t first = 0;
    for (const ZvLock& w : want) {
        for (const Held& h : it->second) {
            if (h.conn == conn)
                continue;
            const int32_t c = pair_conflict(schema, w, h.lock);
            if (c == 0)
                continue;
            if (first == 0)
                first = c;
            // Without holders the first conflict settles the answer. With holders the scan goes on
            // to gather each conflicting connection once, while first keeps the earliest
            // condition.
            if (holders == nullptr)
                return first;
            if (std::find(holders->begin(), holders->end(), h.conn) == holders->end())
                holders->push_back(h.conn);
        }
    }
    return first;
}

// Adds without checking, so conflict() has to have returned 0 first. A lock granted twice is
// stored twice.
void ZvLockTable::grant(uint32_t conn, int db, const std::vector<ZvLock>& locks) {
    std::vector<Held>& list = held_[db];
    for (const ZvLock& l : locks)
        list.push_back(Held{conn, l});
}

size_t ZvLockTable::release_all(uint32_t conn, int db) {
    auto it = held_.find(db);
    if (it == held_.end())
        return 0;
    const size_t n = std::erase_if(it->second, [conn](const Held& h) { return h.conn == conn; });
    if (it->second.empty())
        held_.erase(it);
    return n;
}

// Matches the set position exactly: an every-set lock (-1) stays when one set is released, and
// passing -1 removes only the every-set locks.
size_t ZvLockTable::release_set(uint32_t conn, int db, int set) {
    auto it = held_.find(db);
    if (it == held_.end())
        return 0;
    const size_t n = std::erase_if(it->second, [&](const Held& h) {
        return h.conn == conn && h.lock.kind != ZvLock::Kind::Database && h.lock.set == set;
    });
    if (it->second.empty())
        held_.erase(it);
    return n;
}

// Equality takes in kind, set, item, op and value, so "<= 7" is not released by "= 7"; duplicates
// of a matching lock all go.
size_t ZvLockTable::release_equal(uint32_t conn, int db, const std::vector<ZvLock>& which) {
    auto it = held_.find(db);
    if (it == held_.end())
        return 0;
    const size_t n = std::erase_if(it->second, [&](const Held& h) {
        return h.conn == conn && std::find(which.begin(), which.end(), h.lock) != which.end();
    });
    if (it->second.empty())
        held_.erase(it);
    return n;
}

void ZvLockTable::release_conn(uint32_t conn) {
    for (auto it = held_.begin(); it != held_.end();) {
        std::erase_if(it->second, [conn](const Held& h) { return h.conn == conn; });
        it = it->second.empty() ? held_.erase(it) : std::next(it);
    }
}

size_t ZvLockTable::held(uint32_t conn) const {
    size_t n = 0;
    for (const auto& [db, list] : held_)
        n += static_cast<size_t>(
            std::count_if(list.begin(), list.end(), [conn](const Held& h) { return h.conn == conn; }));
    return n;
}

// Follows the waits from the holders depth first: each connection reached that is itself parked
// adds the holders blocking it, and reaching conn means a cycle. If conn would wait for 2, and 2
// is parked behind a lock of conn, 2 leads back to conn.
bool ZvLockTable::would_deadlock(uint32_t conn, const std::vector<uint32_t>& holders) const {
    std::vector<uint32_t> todo = holders;
    std::set<uint32_t> seen;
    while (!todo.empty()) {
        const uint32_t c = todo.back();
        todo.pop_back();
        if (c == conn)
            return true;
        // Keeps a connection reached by two paths from being expanded again, which also ends the
        // loop if the others form a ring.
        if (!seen.insert(c).second)
            continue;
        for (const Wait& w : waits_) {
            if (w.conn != c)
                continue;
            std::vector<uint32_t> next;
            // Holders are worked out from the current locks, since a parked request does not store
            // whom it waits for.
            conflict(w.conn, w.db, *w.schema, w.locks, &next);
            todo.insert(todo.end(), next.begin(), next.end());
        }
    }
    return false;
}

// One pass is enough: a grant only adds locks, so it cannot free a request skipped earlier, but it
// can block a later one. A later request may pass an earlier one that stays blocked.
std::vector<ZvLockTable::Wait> ZvLockTable::grant_waiting() {
    std::vector<Wait> granted;
    for (auto it = waits_.begin(); it != waits_.end();) {
        if (conflict(it->conn, it->db, *it->schema, it->locks) != 0) {
            ++it;
            continue;
        }
        grant(it->conn, it->db, it->locks);
        granted.push_back(std::move(*it));
        it = waits_.erase(it);
    }
    return granted;
}

void ZvLockTable::unpark(uint32_t conn) {
    std::erase_if(waits_, [conn](const Wait& w) { return w.conn == conn; });
}

bool ZvLockTable::waiting(uint32_t conn) const {
    return std::any_of(waits_.begin(), waits_.end(), [conn](const Wait& w) { return w.conn == conn; });
}
