// Rows, bulks and parameter sets (see element_sets.h).
#include "server/proto/element_sets.h"

#include "common/alloc_seam.h"
#include "common/gdebug.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace {

// The least bytes one item of each kind takes on the wire: a count beyond remaining / least is
// refused before anything is allocated.
constexpr size_t kMinFetchData = 7;
// A row without values is just its 16-bit count.
constexpr size_t kMinFetchDataSet = 2;
// Number (2), SQL type (2), NULL flag (1) and length (4) of a parameter without value bytes.
constexpr size_t kMinParameterData = 9;

// Writes the first count items of list (count 0 without a list) behind a 16-bit count, each with
// put (item, cur).
template <class List, class Put>
bool put_items(List* list, uint16_t count, uint8_t*& cur, const uint8_t* end, const ClientCodec& codec,
               Put put) {
    // The count goes out before the items, so it must not exceed the list's size: the loop below
    // stops quietly at the end of a shorter list.
    if (!WirePut16(cur, end, codec, list ? count : 0))
        return false;
    if (!list)
        return true;
    auto* item = list->First();
    for (uint16_t i = 0; i < count && item; ++i, item = list->Next())
        if (!put(*item, cur))
            return false;
    return true;
}

template <class List>
bool put_items(List* list, uint16_t count, uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    return put_items(list, count, cur, end, codec,
                     [&](auto& item, uint8_t*& at) { return item.PutElement(at, end, codec); });
}

// Rows and their values decide once whether they trace: the same decision holds for all of them.
template <class List>
bool put_traced(List* list, uint16_t count, uint8_t*& cur, const uint8_t* end, const ClientCodec& codec,
                bool trace) {
    return put_items(list, count, cur, end, codec,
                     [&](auto& item, uint8_t*& at) { return item.Put(at, end, codec, trace); });
}

// Walks the same items as put_items, so a size matches what is then encoded. The count has 32 bits
// here because a parameter list is measured before PutElement refuses one that is too long.
template <class List> size_t size_of_items(List* list, uint32_t count) {
    size_t n = 0;
    if (!list)
        return n;
    auto* item = list->First();
    for (uint32_t i = 0; i < count && item; ++i, item = list->Next())
        n += item->ElementSize();
    return n;
}

// Decodes count items of class Item into list; false at the first that fails.
template <class Item, class List>
bool get_items(List& list, uint16_t count, uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    for (uint16_t i = 0; i < count; ++i) {
        std::unique_ptr<Item> item = alloc_new<Item>();
        if (!item || !item->GetElement(cur, end, codec))
            return false;
        // An item joins the list only once decoded; one that fails is freed, and the items before
        // it stay in the list.
        list.Append(std::move(item));
    }
    return true;
}

// Reads a 16-bit count at p and checks that count items of at least least bytes can follow.
bool get_count(uint8_t*& p, const uint8_t* end, const ClientCodec& codec, size_t least, uint16_t& count) {
    // With 20 bytes left and a least size of 7, at most 20 / 7 = 2 items fit, so a count of 3 is
    // refused. cur has then already moved past the count.
    return WireGet16(p, end, codec, count) && WireRemaining(p, end) / least >= count;
}

// An array of n items, or none when memory is short (or the seam says so).
template <class T> std::unique_ptr<T[]> new_array(size_t n) {
    if (alloc_seam_fails())
        return nullptr;
    // The elements of a plain number type are left uninitialized, so a caller must write them
    // before reading.
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

} // namespace

bool FetchDataSet::Reset() {
    dataList_ = alloc_new<FetchDataList>();
    // Set to 0 even when the allocation failed, so a row without a list still measures and encodes
    // as an empty one.
    validData_ = 0;
    return dataList_ != nullptr;
}

void FetchDataSet::SetValidData(uint16_t count) {
    assert(dataList_ && count <= dataList_->ListSize());
    // Items beyond count stay in the list for reuse but are neither measured nor sent.
    validData_ = count;
}

size_t FetchDataSet::ElementSize() const {
    return 2 + size_of_items(dataList_.get(), validData_);
}

bool FetchDataSet::PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    return Put(cur, end, codec, Tracing());
}

bool FetchDataSet::Put(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec, bool trace) {
    if (trace)
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".PutElement()"));
    return put_traced(dataList_.get(), validData_, cur, end, codec, trace);
}

bool FetchDataSet::GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    if (!Reset())
        return false;
    if (Tracing())
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".GetElement()"));
    uint16_t count;
    if (!get_count(cur, end, codec, kMinFetchData, count) ||
        !get_items<FetchData>(*dataList_, count, cur, end, codec))
        return false;
    // Set only after every value was decoded; after a failure it keeps the 0 from Reset.
    validData_ = count;
    return true;
}

// The image's storage and the types found in the conversion table are kept for the next bulk; only
// the counters and flags that describe the current rows are cleared.
bool FetchDataBulk::Reset() {
    dataSetList_ = alloc_new<FetchDataSetList>();
    validDataSet_ = 0;
    contStatus = 0;
    imageSize_ = 0;
    imageValues_ = 0;
    imaged_ = false;
    sendsImage_ = false;
    rowsBehind_ = false;
    return dataSetList_ != nullptr;
}

bool FetchDataBulk::Grow(size_t n, uint32_t values) {
    if (imageCapacity_ - imageSize_ < n) {
        constexpr size_t kFirstImage = 4096;
        // Doubling keeps repeated appends from copying each time, and the other two terms cover a
        // large value and the first use: capacity 4096, size 4000 and n 5000 give max(8192, 9000,
        // 4096) = 9000.
        const size_t want = std::max({imageCapacity_ * 2, imageSize_ + n, kFirstImage});
        std::unique_ptr<uint8_t[]> grown = new_array<uint8_t>(want);
        if (!grown)
            return false;
        if (imageSize_)
            std::memcpy(grown.get(), image_.get(), imageSize_);
        // Values built from the image point into its bytes: they follow them (the lists' cursors
        // stay, a reader may be walking them).
        if (image_ && dataSetList_)
            dataSetList_->ForEach([&](FetchDataSet* row) {
                // Must run before image_ is replaced: MoveHeld recognizes a held value by its
                // address in the old buffer, which is still alive here.
                row->DataList()->ForEach(
                    [&](FetchData* value) { value->MoveHeld(image_.get(), imageCapacity_, grown.get()); });
            });
        image_ = std::move(grown);
        imageCapacity_ = want;
    }
    // The types grow apart from the bytes. If this fails, the bytes may already have a larger
    // buffer, but their content and both counters are unchanged.
    if (typesCapacity_ - imageValues_ < values) {
        constexpr uint32_t kFirstTypes = 256;
        const uint32_t want = std::max({typesCapacity_ * 2, imageValues_ + values, kFirstTypes});
        std::unique_ptr<int32_t[]> grown = new_array<int32_t>(want);
        if (!grown)
            return false;
        if (imageValues_)
            std::memcpy(grown.get(), imageTypes_.get(), imageValues_ * sizeof(int32_t));
        imageTypes_ = std::move(grown);
        typesCapacity_ = want;
    }
    return true;
}

void FetchDataBulk::NoteType(uint16_t column, int32_t sqlType) {
    // Columns 16 apart share a slot, so 1 and 17 with different types displace each other; that
    // costs only repeated lookups. A type the table lacks is not remembered, and it bars the
    // one-copy reply until the next StartImage.
    if (ConvertKnowsType(sqlType))
        knownTypes_[column % kKnownTypes] = sqlType;
    else
        sendsImage_ = false;
}

bool FetchDataBulk::BuildRowsFromImage() {
    if (!dataSetList_ && !(dataSetList_ = alloc_new<FetchDataSetList>()))
        return false;
    // Rows from earlier bulks are reused, so the list may be longer than validDataSet_ but never
    // shorter once this loop ends.
    while (dataSetList_->ListSize() < validDataSet_) {
        auto row = alloc_new<FetchDataSet>();
        if (!row || !row->Reset())
            return false;
        dataSetList_->Append(std::move(row));
    }
    const uint8_t* p = image_.get();
    const uint8_t* const end = p + imageSize_;
    const int32_t* type = imageTypes_.get();
    const int32_t* const typesEnd = type + imageValues_;
    FetchDataSet* row = dataSetList_->First();
    for (uint16_t r = 0; r < validDataSet_ && end - p >= 2; ++r, row = dataSetList_->Next()) {
        // The image is least significant byte first on every host, so the numbers are put together
        // byte by byte.
        const uint16_t count = static_cast<uint16_t>(p[0] | p[1] << 8);
        p += 2;
        FetchDataList* values = row->DataList();
        while (values->ListSize() < count) {
            auto value = alloc_new<FetchData>();
            if (!value)
                return false;
            values->Append(std::move(value));
        }
        // Only what the image holds is built: a row still being filled stops at its last value.
        uint16_t built = 0;
        for (FetchData* value = values->First(); built < count && end - p >= 7 && type < typesEnd;
             ++built, value = values->Next()) {
            // The bytes 2C 01 00 00 give 300. The top byte is widened to unsigned first, so a set
            // high bit is not shifted into a sign.
            const uint32_t length = p[3] | p[4] << 8 | p[5] << 16 | static_cast<uint32_t>(p[6]) << 24;
            // No bytes are copied: the value points into the image just behind its 7-byte header,
            // and its SQL type, which the wire form lacks, comes from the parallel type array.
            value->SetDataHeld(static_cast<uint16_t>(p[0] | p[1] << 8), p + 7, length, p[2] != 0, *type++);
            p += 7 + size_t{length};
        }
        row->SetValidData(built);
    }
    // Cleared only after full success, so a build that ran out of memory is tried again on the
    // next request. Another ImageRow or ImageValue sets it again, and the next build starts over
    // from the first row.
    rowsBehind_ = false;
    return true;
}

void FetchDataBulk::SetValidDataSet(uint16_t count) {
    // Comes before validDataSet_ changes, because the build reads it as the image's row count.
    // Values built here still point into the image's storage, even though the list now counts as
    // the source of the rows.
    BuildRows();
    imaged_ = false;
    assert(dataSetList_ && count <= dataSetList_->ListSize());
    validDataSet_ = count;
}

size_t FetchDataBulk::ElementSize() const {
    // The 4 bytes are contStatus and the row count; imageSize_ already includes each row's own
    // count. One row with one 4-byte value gives 4 + 2 + 7 + 4 = 17.
    return 4 + (imaged_ ? imageSize_ : size_of_items(dataSetList_.get(), validDataSet_));
}

bool FetchDataBulk::PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    const bool trace = Tracing();
    if (imaged_ && !trace && sendsImage_ && ConvertOutIsIdentity(codec)) {
        // This single check covers the header and the image, so the two writes below need no test
        // and a short buffer is left untouched.
        if (WireRemaining(cur, end) < 4 + imageSize_)
            return false;
        WirePut16(cur, end, codec, contStatus);
        WirePut16(cur, end, codec, validDataSet_);
        if (imageSize_)
            std::memcpy(cur, image_.get(), imageSize_);
        cur += imageSize_;
        return true;
    }
    // Runs before the first write, so running out of memory here leaves cur where it was.
    if (!BuildRows())
        return false;
    const uint16_t rows = dataSetList_ ? validDataSet_ : 0;
    if (trace) {
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".PutElement()"));
        gdebug_printf(GDEBUG_DBCALL, 3, " contStatus = %d", contStatus);
        gdebug_printf(GDEBUG_DBCALL, 3, " numRows = %d", rows);
    }
    return WirePut16(cur, end, codec, contStatus) &&
           put_traced(dataSetList_.get(), rows, cur, end, codec, trace);
}

bool FetchDataBulk::GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    if (!Reset())
        return false;
    if (Tracing())
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".GetElement()"));
    uint16_t status;
    uint16_t rows;
    if (!WireGet16(cur, end, codec, status) || !get_count(cur, end, codec, kMinFetchDataSet, rows))
        return false;
    contStatus = status;
    if (!get_items<FetchDataSet>(*dataSetList_, rows, cur, end, codec))
        return false;
    // As for a single row, the count is set last: a failed decoding leaves a bulk that counts no
    // rows, although contStatus is already the received one.
    validDataSet_ = rows;
    return true;
}

size_t ParameterDataSet::ElementSize() const {
    return 2 + size_of_items(list_.get(), list_ ? list_->ListSize() : 0);
}

bool ParameterDataSet::PutElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    if (Tracing())
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".PutElement()"));
    const uint32_t n = list_ ? list_->ListSize() : 0;
    // Refused rather than cut to 16 bits, where 65536 parameters would be announced as 0.
    if (n > 0xFFFF)
        return false;
    return put_items(list_.get(), static_cast<uint16_t>(n), cur, end, codec);
}

bool ParameterDataSet::GetElement(uint8_t*& cur, const uint8_t* end, const ClientCodec& codec) {
    // A set has no separate valid count: all items of the list belong to it, so each decoding
    // starts with a new list.
    list_ = alloc_new<ParameterDataList>();
    if (!list_)
        return false;
    if (Tracing())
        gdebug_printf(GDEBUG_DBCALL, 2, "%s", Name(".GetElement()"));
    uint16_t count;
    return get_count(cur, end, codec, kMinParameterData, count) &&
           get_items<ParameterData>(*list_, count, cur, end, codec);
}
