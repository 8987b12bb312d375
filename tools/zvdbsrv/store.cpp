// zvdbsrv record storage: slots, the master key hash and chain maintenance (see store.h).
#include <algorithm>
#include <cstring>

#include "zvdbsrv/element_order.h"
#include "zvdbsrv/store_impl.h"

// Lays out each set's items back to back without padding: sizes 4, 2 x 8 and 2 give offsets 0, 4
// and 20. For each path of a detail set it also finds the master's path that leads back to this
// set with the same search item, since one master may have several paths to it. link and unlink
// use that index unchecked, so it must not be -1 for a path they handle.
ZvStore::Impl::Impl(const ZvSchema& s) : schema(s), sets(s.sets.size()) {
    for (size_t i = 0; i < s.sets.size(); ++i) {
        const ZvSet& set = s.sets[i];
        ZvSetData& d = sets[i];
        int off = 0;
        for (int item : set.items) {
            const ZvItem& it = s.items[item];
            d.offsets.push_back(off);
            d.lengths.push_back(it.size * it.count);
            off += it.size * it.count;
        }
        for (const ZvPath& p : set.paths) {
            int found = -1;
            if (set.type == 'D') {
                const ZvSet& m = s.sets[p.set];
                for (size_t j = 0; j < m.paths.size(); ++j)
                    if (m.paths[j].set == static_cast<int>(i) && m.paths[j].search == p.search)
                        found = static_cast<int>(j);
            }
            d.master_path.push_back(found);
        }
    }
}

// The length is passed explicitly, so zero bytes inside an item are kept. Keys are therefore
// compared as raw bytes over the item's full length, padding included.
std::string ZvStore::Impl::item_bytes(int set, int pos, const uint8_t* rec) const {
    const ZvSetData& d = sets[set];
    return std::string(reinterpret_cast<const char*>(rec) + d.offsets[pos],
                       static_cast<size_t>(d.lengths[pos]));
}

std::string ZvStore::Impl::path_key(int set, int p, const uint8_t* rec) const {
    return item_bytes(set, def(set).paths[p].search, rec);
}

std::string ZvStore::Impl::master_key(int set, const uint8_t* rec) const {
    return item_bytes(set, def(set).key, rec);
}

// A path without a sort item makes all records equal, so link appends at the tail. With one, a
// positive result means that a sorts after b; for an item with a count above 1 the first element
// is compared.
int ZvStore::Impl::compare_sort(int set, int p, const uint8_t* a, const uint8_t* b) const {
    int pos = def(set).paths[p].sort;
    if (pos < 0)
        return 0;
    const ZvItem& it = schema.items[def(set).items[pos]];
    int off = sets[set].offsets[pos];
    return zv_compare_element(it.type, it.size, a + off, b + off);
}

// 0 can stand for "no such master" because record numbers start at 1; slot n is slots[n - 1].
uint32_t ZvStore::Impl::find_master(int mset, const std::string& key) const {
    auto it = sets[mset].keys.find(key);
    return it == sets[mset].keys.end() ? 0 : it->second;
}

uint32_t ZvStore::find_master(int set, const std::string& key) const {
    return impl_->find_master(set, key);
}

// The limit covers the slots of all sets together, free ones included, so reusing a free slot
// needs no room but growing any set does.
bool ZvStore::Impl::room_for_slots(uint64_t n) const {
    uint64_t held = 0;
    for (const ZvSetData& d : sets)
        held += d.slots.size();
    return held + n <= slot_limit;
}

uint32_t ZvStore::Impl::capacity(int set) const {
    return def(set).capacity != 0 ? def(set).capacity : ZV_MAX_RECORDS;
}

// With 10 slots the highest number accepted is 11 + ZV_MAX_PUT_GAP, or the capacity if that is
// lower. Callers deal with 0, which means "any slot", beforehand.
bool ZvStore::Impl::put_number_in_bounds(int set, uint32_t at) const {
    return at <= capacity(set) && at - 1 <= sets[set].slots.size() + ZV_MAX_PUT_GAP;
}

// Tells how many slots take_slot would add. With 10 slots, a put at 13 needs 3 and a put at 7
// needs none.
uint64_t ZvStore::Impl::slots_for_put(int set, uint32_t at) const {
    const ZvSetData& d = sets[set];
    if (at == 0)
        return d.free.empty() ? 1 : 0;
    if (!put_number_in_bounds(set, at))
        return 0; // refused by its number
    return at > d.slots.size() ? at - d.slots.size() : 0;
}

// Checks come before the slot table or free list is altered, so a refused put leaves both as they
// were. before_change is called with 0 ahead of set-wide changes, then with the number once it is
// known. The slot is handed out zero-filled and unlinked; filling it, entering its key and linking
// it are left to the caller.
int32_t ZvStore::Impl::take_slot(int set, uint32_t at, uint32_t& recno) {
    before_change(set, 0);
    ZvSetData& d = sets[set];
    if (at == 0) {
        if (!d.free.empty()) {
            recno = d.free.pop_newest();
        } else {
            if (d.slots.size() >= capacity(set) || !room_for_slots(1))
                return ZV_COND_SET_FULL;
            d.slots.emplace_back();
            recno = static_cast<uint32_t>(d.slots.size());
        }
    } else {
        // The number comes from a request: never make more slots than the bounds allow.
        if (!put_number_in_bounds(set, at))
            return IDB_DIRECTED_END;
        if (at <= d.slots.size() && d.slots[at - 1].used)
            return ZV_COND_DUPLICATE;
        if (!room_for_slots(slots_for_put(set, at)))
            return ZV_COND_SET_FULL;
        // Skipped numbers become free slots: with 10 slots, a put at 13 creates 11 to 13 and puts
        // 11 and 12 on the free list.
        while (d.slots.size() < at) {
            d.slots.emplace_back();
            if (d.slots.size() < at)
                d.free.push_newest(static_cast<uint32_t>(d.slots.size()));
        }
        d.free.remove(at);
        recno = at;
    }
    before_change(set, recno);
    ZvSlot& s = d.slots[recno - 1];
    s.used = true;
    s.bytes.assign(static_cast<size_t>(def(set).record_length), 0);
    s.links.assign(def(set).type == 'D' ? def(set).paths.size() : 0, ZvLink{});
    s.chains.assign(def(set).type == 'D' ? 0 : def(set).paths.size(), ZvChain{});
    ++d.live;
    return 0;
}

// Resetting the slot forgets its links and bytes. Its chains must be unlinked and its key removed
// from the table first, or neighbours and the key would still name this number.
void ZvStore::Impl::free_slot(int set, uint32_t recno) {
    before_change(set, recno);
    ZvSetData& d = sets[set];
    ZvSlot& s = d.slots[recno - 1];
    s = ZvSlot{};
    d.free.push_newest(recno);
    --d.live;
}

// Inserts the record into its master's chain for path p. The record's bytes must already be filled
// in, as the sort value is read from them, and it must not be linked on this path yet, since the
// old links are overwritten. The references c and l stay in use across the later before_change
// calls, which must therefore not move the slots.
void ZvStore::Impl::link(int set, int p, uint32_t recno, uint32_t master) {
    const int mset = def(set).paths[p].set;
    before_change(mset, master);
    before_change(set, recno);
    ZvChain& c = slot(mset, master).chains[sets[set].master_path[p]];
    ZvLink& l = slot(set, recno).links[p];
    l.master = master;
    const uint8_t* rec = slot(set, recno).bytes.data();
    // Walk back from the tail past every entry that sorts after the new one: appends in order
    // cost nothing, and equal values keep their insertion order.
    uint32_t after = c.tail;
    // With sort values 10, 20, 20, 30, a new 20 steps over 30 and stops at the second 20, ending
    // up between them. Reaching 0 means it becomes the new head.
    while (after != 0 && compare_sort(set, p, slot(set, after).bytes.data(), rec) > 0)
        after = slot(set, after).links[p].prev;
    l.prev = after;
    l.next = after == 0 ? c.head : slot(set, after).links[p].next;
    if (l.prev != 0)
        before_change(set, l.prev);
    if (l.next != 0)
        before_change(set, l.next);
    if (l.prev != 0)
        slot(set, l.prev).links[p].next = recno;
    else
        c.head = recno;
    if (l.next != 0)
        slot(set, l.next).links[p].prev = recno;
    else
        c.tail = recno;
    ++c.count;
}

// A master of 0 marks a record not linked on this path, so a repeated call does nothing. An
// automatic master left without members stays until drop_if_unused is called.
void ZvStore::Impl::unlink(int set, int p, uint32_t recno) {
    ZvLink& l = slot(set, recno).links[p];
    if (l.master == 0)
        return;
    const int mset = def(set).paths[p].set;
    before_change(mset, l.master);
    before_change(set, recno);
    if (l.prev != 0)
        before_change(set, l.prev);
    if (l.next != 0)
        before_change(set, l.next);
    ZvChain& c = slot(mset, l.master).chains[sets[set].master_path[p]];
    if (l.prev != 0)
        slot(set, l.prev).links[p].next = l.next;
    else
        c.head = l.next;
    if (l.next != 0)
        slot(set, l.next).links[p].prev = l.prev;
    else
        c.tail = l.prev;
    --c.count;
    // Cleared last, because the chain and both neighbours are found through this link.
    l = ZvLink{};
}

// The key item is filled before notify, so the observer is given the finished record. A key
// shorter than the item is followed by the zeros from take_slot, and a longer one is cut.
int32_t ZvStore::Impl::add_auto_master(int mset, const std::string& key, uint32_t& recno) {
    int32_t cond = take_slot(mset, 0, recno);
    if (cond != 0)
        return cond;
    ZvSlot& s = slot(mset, recno);
    const ZvSetData& d = sets[mset];
    const int pos = def(mset).key;
    std::memcpy(s.bytes.data() + d.offsets[pos], key.data(),
                std::min<size_t>(key.size(), static_cast<size_t>(d.lengths[pos])));
    sets[mset].keys.emplace(key, recno);
    notify(mset, recno, s.bytes.data());
    return 0;
}

// An automatic master goes only when its chains on all paths are empty. The key is erased before
// free_slot, which wipes the bytes it is read from.
void ZvStore::Impl::drop_if_unused(int mset, uint32_t recno) {
    if (def(mset).type != 'A' || !live(mset, recno))
        return;
    for (const ZvChain& c : slot(mset, recno).chains)
        if (c.count != 0)
            return;
    sets[mset].keys.erase(master_key(mset, slot(mset, recno).bytes.data()));
    free_slot(mset, recno);
    notify(mset, recno, nullptr);
}

// Run before anything is stored, so that attach cannot fail halfway through the paths. own_slots
// is what the record itself will add.
int32_t ZvStore::Impl::check_masters(int set, const uint8_t* rec, uint64_t own_slots) const {
    const ZvSet& s = def(set);
    std::vector<uint32_t> wanted(schema.sets.size(), 0);
    for (size_t p = 0; p < s.paths.size(); ++p) {
        const int mset = s.paths[p].set;
        if (find_master(mset, path_key(set, static_cast<int>(p), rec)) != 0)
            continue;
        if (def(mset).type != 'A')
            return IDB_NO_ENTRY;
        // Two paths that need the same new master are counted twice, so the check may ask for more
        // room than attach will use, but not less.
        ++wanted[mset];
    }
    uint64_t new_slots = own_slots;
    for (size_t m = 0; m < wanted.size(); ++m) {
        if (wanted[m] == 0)
            continue;
        const ZvSetData& d = sets[m];
        const uint32_t cap = capacity(static_cast<int>(m));
        // With 8 slots, 1 free and 3 masters wanted, the set grows to 10: a capacity of 10 passes,
        // 9 is refused.
        if (d.free.size() < wanted[m] && d.slots.size() + wanted[m] - d.free.size() > cap)
            return ZV_COND_SET_FULL;
        if (d.free.size() < wanted[m])
            new_slots += wanted[m] - d.free.size();
    }
    return room_for_slots(new_slots) ? 0 : ZV_COND_SET_FULL;
}

// The key is looked up again for each path, so a master created for one path is found by the next
// path with the same key.
void ZvStore::Impl::attach(int set, int p, uint32_t recno) {
    const int mset = def(set).paths[p].set;
    const std::string key = path_key(set, p, slot(set, recno).bytes.data());
    uint32_t master = find_master(mset, key);
    if (master == 0 && add_auto_master(mset, key, master) != 0)
        return; // room was checked before
    link(set, p, recno, master);
}

// Copies the links into the cursor, so it keeps its place in the chain even if the record is later
// unlinked. If a check fails, the chain fields keep their former values.
void ZvStore::Impl::follow(ZvSetCursor& c, int set, int p, uint32_t recno) const {
    if (def(set).type != 'D' || p < 0 || p >= static_cast<int>(def(set).paths.size()) || !live(set, recno))
        return;
    const ZvLink& l = slot(set, recno).links[p];
    c.chain_path = p;
    c.chain_master = l.master;
    c.chain_prev = l.prev;
    c.chain_next = l.next;
}

// ---- public surface -------------------------------------------------------------------------------

ZvStore::ZvStore(const ZvSchema& schema) : impl_(std::make_unique<Impl>(schema)) {}
ZvStore::~ZvStore() = default;

const ZvSchema& ZvStore::schema() const {
    return impl_->schema;
}

ZvCursor ZvStore::new_cursor() const {
    ZvCursor c;
    c.sets.resize(impl_->sets.size());
    return c;
}

int ZvStore::record_length(int set) const {
    return impl_->def(set).record_length;
}
uint32_t ZvStore::live_records(int set) const {
    return impl_->sets[set].live;
}
int ZvStore::item_offset(int set, int pos) const {
    return impl_->sets[set].offsets[pos];
}

// The pointer leads into the store's own slot, so it must not be used after the record is freed.
const uint8_t* ZvStore::record(int set, uint32_t recno) const {
    return impl_->live(set, recno) ? impl_->slot(set, recno).bytes.data() : nullptr;
}

// Free slots count too, so a scan up to this number has to skip those for which record returns
// null.
uint32_t ZvStore::last_recno(int set) const {
    return static_cast<uint32_t>(impl_->sets[set].slots.size());
}

// Goes to the oldest end of the free list, whereas free_slot adds at the newest end, from which
// take_slot draws.
int32_t ZvStore::add_free_slot(int set) {
    if (!impl_->room_for_slots(1))
        return ZV_COND_SET_FULL;
    ZvSetData& d = impl_->sets[set];
    d.slots.emplace_back();
    d.free.push_oldest(static_cast<uint32_t>(d.slots.size()));
    return 0;
}

uint64_t ZvStore::slots_within(uint64_t bytes) const {
    constexpr uint64_t kBlockOverhead = 32; // what an allocation costs beyond its bytes
    // A free slot is in the free list twice over (by reuse order and by number): two tree and hash
    // nodes with their allocations.
    constexpr uint64_t kFreeListEntry = 128;
    uint64_t worst = 3 * sizeof(ZvSlot) + kFreeListEntry;
    for (size_t i = 0; i < impl_->sets.size(); ++i) {
        const ZvSet& set = impl_->def(static_cast<int>(i));
        const uint64_t per_path = std::max(sizeof(ZvLink), sizeof(ZvChain));
        // A master's slot also has its key (at most its record) in the key table.
        const uint64_t record = static_cast<uint64_t>(set.record_length);
        const uint64_t key =
            set.type == 'D' ? 0 : sizeof(std::string) + sizeof(uint32_t) + record + 2 * kBlockOverhead;
        const uint64_t cost =
            3 * sizeof(ZvSlot) + record + kBlockOverhead + set.paths.size() * per_path + kBlockOverhead + key;
        worst = std::max(worst, cost);
    }
    // The dearest slot of any set is assumed for all: at 500 bytes each, 1000000 bytes allow 2000
    // slots. The result is at least 1, however small the budget.
    return std::max<uint64_t>(1, bytes / worst);
}

// Slots already held are kept when the limit is lowered below them; room_for_slots then refuses
// even a request for 0 more.
void ZvStore::set_slot_limit(uint64_t slots) {
    impl_->slot_limit = slots;
}

void ZvStore::set_observer(Observer observer) {
    impl_->observer = std::move(observer);
}

void ZvStore::close_set(ZvCursor& cur, int set) const {
    cur.sets[set] = ZvSetCursor{};
}

// Keeps to the path the cursor was following, or takes path 0 if it had none.
void ZvStore::resync(ZvCursor& cur, int set, uint32_t recno) {
    ZvSetCursor& c = cur.sets[set];
    c.current = recno;
    impl_->follow(c, set, c.chain_path >= 0 ? c.chain_path : 0, recno);
}
