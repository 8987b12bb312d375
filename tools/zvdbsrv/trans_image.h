// zvdbsrv undo of record writes: before-images of what one write changes in a record store, so
// a transaction's rollback takes the write back exactly (record bytes, chain links and order,
// chain heads and counts of masters, automatic master entries, free slots and their reuse order).
//
// While an image is attached (ZvStore::attach_image, used by ZvTxWrite in trans_write.h) the
// store copies every slot and every set's bookkeeping into it before changing them. Restoring
// puts them back only when nobody has changed the same sets since (each set carries a stamp
// that every change bumps), so an image never overwrites another connection's later work.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <vector>

#include "zvdbsrv/store_impl.h"

struct ZvStoreImage {
    struct SetPart {
        int set = -1;
        ZvFreeSlots free; // the free list as it was
        uint32_t live = 0;
        size_t slot_count = 0; // slots beyond this were added by the write
        uint64_t stamp_before = 0, stamp_after = 0;
    };
    struct SlotPart {
        int set = -1;
        uint32_t recno = 0;
        bool fresh = false; // the slot did not exist before
        ZvSlot before;
    };
    std::vector<SetPart> sets;
    std::vector<SlotPart> slots;
    bool sealed = false;

    bool empty() const { return sets.empty(); }
};
