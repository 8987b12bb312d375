// zvdbsrv undo of one record write made inside a transaction.
//
// A write handler wraps its store call in a ZvTxWrite. When the connection has a transaction
// open, the store records the write's before-images (trans_image.h); a successful write then
// leaves an undo action in the connection's log (trans.h). The action restores the images, which
// takes the write back exactly (record bytes, chain order, automatic masters, free slots); when
// other connections have changed the same sets since, it runs the write's logical reverse (the
// fallback) instead, which keeps the store consistent though a chain's order may then differ.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "zvdbsrv/store.h"

// Records one write of a connection on a store while the connection has a transaction open.
class ZvTxWrite {
  public:
    ZvTxWrite(uint32_t conn_id, ZvStore& store);
    ~ZvTxWrite();
    ZvTxWrite(const ZvTxWrite&) = delete;
    ZvTxWrite& operator=(const ZvTxWrite&) = delete;

    // The write succeeded: leaves its undo action in the connection's log. fallback takes the
    // write back logically when the exact image can no longer be restored.
    void done(std::function<void()> fallback);

  private:
    uint32_t conn_id_;
    ZvStore& store_;
    std::shared_ptr<ZvStoreImage> image_; // null outside a transaction
};
