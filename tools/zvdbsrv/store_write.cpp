// zvdbsrv record storage: put, update and delete with their chain and automatic-master upkeep
// (see store.h). Every check runs before anything changes, so a refused write leaves no trace.
#include <cstring>

#include "zvdbsrv/store_impl.h"

int32_t ZvStore::put(ZvCursor& cur, int set, const uint8_t* rec, uint32_t at, uint32_t& recno) {
    Impl& im = *impl_;
    const ZvSet& def = im.def(set);
    recno = 0;
    if (def.type == 'D') {
        // The check changes nothing and counts the record's own new slots together with those of
        // missing automatic masters, so attach below does not run out of room halfway through.
        int32_t cond = im.check_masters(set, rec, im.slots_for_put(set, at));
        if (cond != 0)
            return cond;
    } else if (im.find_master(set, im.master_key(set, rec)) != 0) {
        return ZV_COND_DUPLICATE;
    }
    int32_t cond = im.take_slot(set, at, recno);
    if (cond != 0)
        return cond;
    ZvSlot& s = im.slot(set, recno);
    // Copies as many bytes as the slot holds, so rec must point to at least a full record. The
    // copy comes before attach, which gets no rec and has to take the key from the stored bytes.
    std::memcpy(s.bytes.data(), rec, s.bytes.size());
    if (def.type == 'D') {
        for (size_t p = 0; p < def.paths.size(); ++p)
            im.attach(set, static_cast<int>(p), recno);
    } else {
        im.sets[set].keys.emplace(im.master_key(set, rec), recno);
    }
    im.notify(set, recno, s.bytes.data());
    ZvSetCursor& c = cur.sets[set];
    c.current = recno;
    im.follow(c, set, 0, recno);
    return 0;
}

int32_t ZvStore::update(ZvCursor& cur, int set, const uint8_t* rec) {
    Impl& im = *impl_;
    const ZvSet& def = im.def(set);
    ZvSetCursor& c = cur.sets[set];
    const uint32_t r = c.current;
    // A current record of 0 (none) or one deleted meanwhile is not live, so both end here.
    if (!im.live(set, r))
        return IDB_NO_ENTRY;
    ZvSlot& s = im.slot(set, r);
    if (def.type != 'D') {
        if (im.master_key(set, rec) != im.master_key(set, s.bytes.data()))
            return ZV_COND_KEY_CHANGE;
        im.before_change(set, r);
        std::memcpy(s.bytes.data(), rec, s.bytes.size());
        im.notify(set, r, s.bytes.data());
        return 0;
    }
    // Paths whose chain or place in the chain changes.
    std::vector<int> moved;
    // A path with the same key and an equal sort value is left alone: relinking would put the
    // record behind others of equal value and lose its insertion order.
    for (size_t p = 0; p < def.paths.size(); ++p) {
        const int pi = static_cast<int>(p);
        if (im.path_key(set, pi, rec) != im.path_key(set, pi, s.bytes.data()) ||
            im.compare_sort(set, pi, rec, s.bytes.data()) != 0)
            moved.push_back(pi);
    }
    int32_t cond = im.check_masters(set, rec, 0);
    if (cond != 0)
        return cond;
    im.before_change(set, r);
    std::vector<uint32_t> old_masters;
    // Unlinking needs the old links, so it runs before the new bytes go in; the old master numbers
    // are kept because attach overwrites them.
    for (int p : moved) {
        old_masters.push_back(s.links[p].master);
        im.unlink(set, p, r);
    }
    std::memcpy(s.bytes.data(), rec, s.bytes.size());
    for (int p : moved)
        im.attach(set, p, r);
    im.notify(set, r, s.bytes.data());
    // Old masters are dropped only after relinking. When just the sort item changed, the old
    // master is also the new one; a record alone in its chain would otherwise lose its automatic
    // entry in between.
    for (size_t i = 0; i < moved.size(); ++i)
        im.drop_if_unused(def.paths[moved[i]].set, old_masters[i]);
    im.follow(c, set, c.chain_path >= 0 ? c.chain_path : 0, r);
    return 0;
}

int32_t ZvStore::remove(ZvCursor& cur, int set) {
    Impl& im = *impl_;
    const ZvSet& def = im.def(set);
    ZvSetCursor& c = cur.sets[set];
    const uint32_t r = c.current;
    if (!im.live(set, r))
        return IDB_NO_ENTRY;
    ZvSlot& s = im.slot(set, r);
    if (def.type != 'D') {
        for (const ZvChain& ch : s.chains)
            if (ch.count != 0)
                return ZV_COND_HAS_CHAINS;
        // The key is computed from the stored bytes, so it is erased while the slot still holds
        // them.
        im.sets[set].keys.erase(im.master_key(set, s.bytes.data()));
        im.free_slot(set, r);
        im.notify(set, r, nullptr);
        return 0;
    }
    // Keep the links of the current chain so a chained walk goes on past the deleted record.
    im.follow(c, set, c.chain_path >= 0 ? c.chain_path : 0, r);
    std::vector<uint32_t> masters;
    for (size_t p = 0; p < def.paths.size(); ++p) {
        masters.push_back(s.links[p].master);
        im.unlink(set, static_cast<int>(p), r);
    }
    // The cursor keeps r as its position: a serial read goes on from there, while update or remove
    // finds no live record.
    im.free_slot(set, r);
    im.notify(set, r, nullptr);
    // Runs after every path is unlinked, using the numbers saved above, since a master may head
    // chains on several paths.
    for (size_t p = 0; p < def.paths.size(); ++p)
        im.drop_if_unused(def.paths[p].set, masters[p]);
    return 0;
}
