// Decoding a batch's rows in place into storage kept from batch to batch.
#include "driver/proto/bulk_rows.h"

#include <cstring>

#include "driver/proto/element_data.h"
#include "driver/proto/wire.h"

namespace vrexdrv {

// The length is forced to 0 when there are no bytes, so a reader never meets a null pointer with a
// length. The view borrows the value's bytes and lasts only as long as they do.
ValueView ViewOf(const FetchData& value) {
    return ValueView{value.data.get(), value.data ? value.length : 0, value.nullFlag};
}

void BulkRows::Clear() {
    bytes_.Clear();
    values_.Clear();
    row_starts_.Clear();
}

// Each size is compared alone, so the result can exceed both inputs: {100, 4, 3} and {50, 9, 3}
// give {100, 9, 3}.
BulkRows::Extent BulkRows::Extent::Cover(const Extent& other) const {
    return {bytes > other.bytes ? bytes : other.bytes, values > other.values ? values : other.values,
            row_starts > other.row_starts ? row_starts : other.row_starts};
}

bool BulkRows::Reserve(const Extent& extent) {
    return bytes_.Reserve(extent.bytes) && values_.Reserve(extent.values) &&
           row_starts_.Reserve(extent.row_starts);
}

void BulkRows::Swap(BulkRows& other) {
    bytes_.Swap(other.bytes_);
    values_.Swap(other.values_);
    row_starts_.Swap(other.row_starts_);
}

int BulkRows::Decode(const uint8_t*& position, const uint8_t* end, uint16_t count, bool trace,
                     int32_t& kind) {
    // Views from the previous batch end here, as their bytes are about to be overwritten.
    Clear();
    // The views point into the copy, so it is made whole before the first view.
    const size_t available = position <= end ? static_cast<size_t>(end - position) : 0;
    // The size is tested before the cast, which would otherwise cut it to 32 bits. One entry more
    // than count is reserved because the starts hold a leading 0 as well as one entry per row.
    if (available > UINT32_MAX || !bytes_.Resize(static_cast<uint32_t>(available)) ||
        !row_starts_.Reserve(static_cast<uint32_t>(count) + 1)) {
        kind = FK_MEMORY;
        return 0;
    }
    if (available)
        std::memcpy(bytes_.Data(), position, available);
    const uint8_t* at = bytes_.Data();
    const uint8_t* const stop = at + available;
    // With the leading 0, row n lies between entries n and n + 1: rows of 2 and 3 values give 0,
    // 2, 5.
    row_starts_.AppendReserved(0);
    // A value's head: its column number, null byte and length, read after one check of its size.
    constexpr size_t kHead = sizeof(uint16_t) + sizeof(uint8_t) + sizeof(uint32_t);
    for (uint32_t row = 0; row < count; ++row) {
        uint16_t values = 0;
        if (!wire::Get(at, stop, values, kind))
            break;
        // Growing this array may move the views already stored, but not the bytes they point to.
        if (!values_.Reserve(values_.Size() + values)) {
            kind = FK_MEMORY;
            break;
        }
        uint16_t v = 0;
        for (; v < values; ++v) {
            if (static_cast<size_t>(stop - at) < kHead) {
                kind = FK_SHORT_REPLY;
                break;
            }
            const uint8_t* start = at;
            uint16_t column = 0;
            uint32_t length = 0;
            std::memcpy(&column, at, sizeof column);
            const uint8_t null_byte = at[sizeof column];
            std::memcpy(&length, at + sizeof column + 1, sizeof length);
            at += kHead;
            // The length is compared with the bytes left, not added to the pointer first, since a
            // corrupt length could carry the pointer far past the block.
            if (static_cast<size_t>(stop - at) < length) {
                kind = FK_SHORT_REPLY;
                break;
            }
            // A null value's bytes are read past all the same.
            values_.AppendReserved(ValueView{length ? at : nullptr, length, null_byte != 0});
            at += length;
            if (trace) {
                FetchData shown;
                shown.columnNumber = column;
                shown.nullFlag = null_byte != 0;
                shown.length = length;
                shown.Trace(".GetElement()", start, at);
            }
        }
        // The breaks above leave only the value loop. Leaving the row loop here, before the row's
        // end is recorded, keeps RowCount below count.
        if (v < values)
            break;
        row_starts_.AppendReserved(values_.Size());
    }
    // Every failure in the loop arrives here with kind already set, and the rows decoded so far
    // are dropped.
    if (RowCount() != count) {
        Clear();
        return 0;
    }
    // The decoding ran in the copy, so the distance covered there is applied to the caller's
    // pointer. On failure that pointer has not moved.
    position += at - bytes_.Data();
    return 1;
}

} // namespace vrexdrv
