// zvdbsrv record storage, inner layout shared by the store's source files (store.h is the
// interface): record slots, the master key hash, and chain heads and links.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "zvdbsrv/store.h"
#include "zvdbsrv/store_free.h"

struct ZvChain { // one chain of a master entry
    uint32_t head = 0, tail = 0;
    int32_t count = 0;
};

struct ZvLink {          // a detail record's place in the chain of one path
    uint32_t master = 0; // master record heading the chain
    uint32_t prev = 0, next = 0;
};

struct ZvSlot {
    bool used = false;
    std::vector<uint8_t> bytes;
    std::vector<ZvLink> links;   // details: one per path
    std::vector<ZvChain> chains; // masters: one per path of the master (its details' paths)
};

struct ZvSetData {
    std::vector<ZvSlot> slots;                      // record number n lives at n - 1
    ZvFreeSlots free;                               // freed numbers, reused last-freed first
    std::unordered_map<std::string, uint32_t> keys; // masters: key bytes -> record number
    uint32_t live = 0;
    std::vector<int> offsets; // per item of the set's list
    std::vector<int> lengths;
    std::vector<int> master_path; // details: per path, the index of the path in the master's list
    uint64_t stamp = 0;           // bumped by every change (before_change)
};

struct ZvStore::Impl {
    const ZvSchema& schema;
    std::vector<ZvSetData> sets;
    ZvStore::Observer observer;
    ZvStoreImage* image = nullptr;      // before-images being recorded (trans_image.h), or null
    uint64_t slot_limit = ZV_MAX_SLOTS; // slots, live and free, of every set together

    explicit Impl(const ZvSchema& s);

    const ZvSet& def(int set) const { return schema.sets[set]; }
    bool live(int set, uint32_t recno) const {
        const ZvSetData& d = sets[set];
        return recno >= 1 && recno <= d.slots.size() && d.slots[recno - 1].used;
    }
    ZvSlot& slot(int set, uint32_t recno) { return sets[set].slots[recno - 1]; }
    const ZvSlot& slot(int set, uint32_t recno) const { return sets[set].slots[recno - 1]; }

    // Bytes of the item at list position pos within rec.
    std::string item_bytes(int set, int pos, const uint8_t* rec) const;
    // Key of a detail record on path p, or of a master record (p ignored).
    std::string path_key(int set, int p, const uint8_t* rec) const;
    std::string master_key(int set, const uint8_t* rec) const;
    // Tells the observer about a written (or, with rec null, removed) record.
    void notify(int set, uint32_t recno, const uint8_t* rec) const {
        if (observer)
            observer(set, recno, rec);
    }
    // Called before a slot (recno) or only the set's bookkeeping (recno 0) changes: copies it into
    // the attached image, if any, and bumps the set's stamp (trans_image.cpp).
    void before_change(int set, uint32_t recno);
    // Orders two records of a detail set by the sort item of path p (0 without one).
    int compare_sort(int set, int p, const uint8_t* a, const uint8_t* b) const;

    // Master entry for a key: its number, or 0.
    uint32_t find_master(int mset, const std::string& key) const;
    // True when n more slots keep the database within its slot limit.
    bool room_for_slots(uint64_t n) const;
    // Claims a slot: at = 0 any free one. 0 with the number, or a condition.
    int32_t take_slot(int set, uint32_t at, uint32_t& recno);
    void free_slot(int set, uint32_t recno);
    // Links a detail record into its chain on path p (its master entry must exist).
    void link(int set, int p, uint32_t recno, uint32_t master);
    void unlink(int set, int p, uint32_t recno);
    // Adds an automatic master entry for key: 0 with its number, or a condition.
    int32_t add_auto_master(int mset, const std::string& key, uint32_t& recno);
    // Removes an automatic master entry whose chains are all empty.
    void drop_if_unused(int mset, uint32_t recno);
    // Finds (or, for automatic masters, notes as to be created) the masters of a detail record.
    // 0 when every manual master exists and room is left for the automatic ones, together with
    // own_slots new slots the record itself needs.
    int32_t check_masters(int set, const uint8_t* rec, uint64_t own_slots) const;
    // The most records the set holds: its capacity, or ZV_MAX_RECORDS without one.
    uint32_t capacity(int set) const;
    // True when a put at record number at (not 0) stays within the set's capacity and reaches at
    // most ZV_MAX_PUT_GAP slots beyond its last.
    bool put_number_in_bounds(int set, uint32_t at) const;
    // New slots a put at record number at (0: any free one) makes in the set.
    uint64_t slots_for_put(int set, uint32_t at) const;
    // Links a detail record on path p, creating its automatic master entry when missing.
    void attach(int set, int p, uint32_t recno);
    // Sets the cursor's chain of a detail set to the record's chain on path p.
    void follow(ZvSetCursor& c, int set, int p, uint32_t recno) const;
};
