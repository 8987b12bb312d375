// BulkRows: the rows of one batch reply decoded into storage that is kept from batch to batch. The
// batch's bytes are copied once into one block (the session's buffer serves the next request at
// once) and each value is a view into that block, row after row; the storage grows to the largest
// batch seen and never shrinks, so the later batches of a result allocate nothing. ValueView is one
// received value seen in place, whether it sits in a batch or in a value received alone.
//
// Threads: belongs to one statement, used under its connection's call lock.
#pragma once

#include <cstdint>

#include "driver/base/reused_array.h"

namespace vrexdrv {

class FetchData;

struct ValueView {
    const uint8_t* data = nullptr; // null for a value without bytes
    uint32_t length = 0;
    bool null = true;
};

// The view of a value received alone.
ValueView ViewOf(const FetchData& value);

class BulkRows {
  public:
    // Decodes count rows (each a 16-bit value count, then its values: column number, null byte,
    // 32-bit length and bytes) from position, which ends past them: 1, or 0 with kind
    // FK_SHORT_REPLY or FK_MEMORY and no rows held. With trace, each value is traced as a
    // FetchData element's decoding is.
    int Decode(const uint8_t*& position, const uint8_t* end, uint16_t count, bool trace, int32_t& kind);
    uint32_t RowCount() const { return row_starts_.Size() ? row_starts_.Size() - 1 : 0; }
    // The values of row n (below RowCount), count of them.
    const ValueView* Row(uint32_t n, uint32_t& count) const {
        count = row_starts_[n + 1] - row_starts_[n];
        return values_.Data() + row_starts_[n];
    }
    // Forgets the rows; the storage stays.
    void Clear();
    // How much storage a batch takes: enough to tell whether another batch's room covers it.
    struct Extent {
        uint32_t bytes = 0;
        uint32_t values = 0;
        uint32_t row_starts = 0;
        bool Within(const Extent& room) const {
            return bytes <= room.bytes && values <= room.values && row_starts <= room.row_starts;
        }
        // The larger of each size.
        Extent Cover(const Extent& other) const;
    };
    Extent Size() const { return {bytes_.Size(), values_.Size(), row_starts_.Size()}; }
    // Makes room for a batch of that extent, or as large as other's; false when memory is short.
    bool Reserve(const Extent& extent);
    bool ReserveLike(const BulkRows& other) { return Reserve(other.Size()); }
    void Swap(BulkRows& other);

  private:
    ReusedArray<uint8_t> bytes_;
    ReusedArray<ValueView> values_;
    // The index of each row's first value, and one past the last row's.
    ReusedArray<uint32_t> row_starts_;
};

} // namespace vrexdrv
