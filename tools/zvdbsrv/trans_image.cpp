// zvdbsrv undo of record writes through before-images (see trans_image.h and trans_write.h).
#include "zvdbsrv/trans_image.h"
#include "zvdbsrv/trans_write.h"

#include <algorithm>

#include "common/gdebug.h"
#include "zvdbsrv/trans.h"

// Saves what one write changes in the store and puts it back on rollback. ZvTxWrite attaches an
// empty image, and before_change copies each set's bookkeeping and each slot into it on first
// touch, so it has to be called while the old state is still in place. Detaching notes the stamps
// the write ended with and seals the image. done() then moves the image into an undo action that
// tries restore_image first and runs the fallback if that refuses.
void ZvStore::Impl::before_change(int set, uint32_t recno) {
    ZvSetData& d = sets[static_cast<size_t>(set)];
    if (image != nullptr && !image->sealed) {
        auto sp = std::find_if(image->sets.begin(), image->sets.end(),
                               [set](const auto& p) { return p.set == set; });
        if (sp == image->sets.end()) {
            image->sets.push_back(ZvStoreImage::SetPart{set, d.free, d.live, d.slots.size(), d.stamp, 0});
            sp = image->sets.end() - 1;
        }
        const bool seen = std::any_of(image->slots.begin(), image->slots.end(),
                                      [&](const auto& p) { return p.set == set && p.recno == recno; });
        // Record numbers count from 1, and 0 saves only the set's bookkeeping. With slot_count 10,
        // record 11 is fresh: there is no old slot to copy, so an empty one stands in.
        if (recno != 0 && !seen) {
            const bool fresh = recno > sp->slot_count;
            image->slots.push_back(
                ZvStoreImage::SlotPart{set, recno, fresh, fresh ? ZvSlot{} : d.slots[recno - 1]});
        }
    }
    // Bumped with or without an image, so a change made outside a transaction also makes older
    // images of the set unusable.
    ++d.stamp;
}

void ZvStore::attach_image(ZvStoreImage* image) {
    if (image == nullptr && impl_->image != nullptr) {
        for (auto& sp : impl_->image->sets)
            sp.stamp_after = impl_->sets[static_cast<size_t>(sp.set)].stamp;
        impl_->image->sealed = true;
    }
    impl_->image = image;
}

bool ZvStore::restore_image(const ZvStoreImage& image) {
    Impl& im = *impl_;
    // Every stamp is compared before anything is altered, so a refusal leaves the store as it was
    // for the fallback.
    for (const auto& sp : image.sets)
        if (im.sets[static_cast<size_t>(sp.set)].stamp != sp.stamp_after)
            return false;
    // Key entries of the masters as they stand now go; those of the before-images come back.
    std::vector<bool> was_used;
    // Has to run before the slots are overwritten, because the keys to erase are computed from the
    // current bytes. An entry that points to another record stays.
    for (const auto& p : image.slots) {
        ZvSetData& d = im.sets[static_cast<size_t>(p.set)];
        const bool used = p.recno <= d.slots.size() && d.slots[p.recno - 1].used;
        was_used.push_back(used);
        if (used && im.def(p.set).type != 'D') {
            auto it = d.keys.find(im.master_key(p.set, d.slots[p.recno - 1].bytes.data()));
            if (it != d.keys.end() && it->second == p.recno)
                d.keys.erase(it);
        }
    }
    for (const auto& p : image.slots)
        if (!p.fresh)
            im.slot(p.set, p.recno) = p.before;
    for (const auto& sp : image.sets) {
        ZvSetData& d = im.sets[static_cast<size_t>(sp.set)];
        d.slots.resize(std::min(d.slots.size(), sp.slot_count));
        d.free = sp.free;
        d.live = sp.live;
        // Going back to the old stamp lets earlier undo actions match too. If write A moved it
        // from 5 to 6 and B from 6 to 7, undoing B returns it to 6, which is A's stamp_after.
        d.stamp = sp.stamp_before;
    }
    for (size_t i = 0; i < image.slots.size(); ++i) {
        const auto& p = image.slots[i];
        const bool used = !p.fresh && p.before.used;
        if (used && im.def(p.set).type != 'D')
            im.sets[static_cast<size_t>(p.set)].keys[im.master_key(p.set, p.before.bytes.data())] = p.recno;
        if (used)
            im.notify(p.set, p.recno, im.slot(p.set, p.recno).bytes.data());
        else if (was_used[i])
            im.notify(p.set, p.recno, nullptr);
    }
    return true;
}

ZvTxWrite::ZvTxWrite(uint32_t conn_id, ZvStore& store) : conn_id_(conn_id), store_(store) {
    if (!zv_tx_active(conn_id))
        return;
    // Shared because std::function needs a copyable callable, and the undo action holds the image.
    image_ = std::make_shared<ZvStoreImage>();
    store_.attach_image(image_.get());
}

ZvTxWrite::~ZvTxWrite() {
    // done() leaves image_ null, so this detaches only for a write that never got there; its image
    // is dropped without an undo action.
    if (image_)
        store_.attach_image(nullptr);
}

void ZvTxWrite::done(std::function<void()> fallback) {
    if (!image_)
        return;
    store_.attach_image(nullptr);
    ZvStore* store = &store_;
    const uint32_t conn = conn_id_;
    zv_tx_add_undo(conn_id_, [store, conn, image = std::move(image_), fallback = std::move(fallback)] {
        // An empty image means the write touched no set, so the fallback must not run either.
        if (image->empty() || store->restore_image(*image))
            return;
        gdebug_printf('D', 2, "conn %u: sets changed by others since the write; undone by its reverse", conn);
        fallback();
    });
}
