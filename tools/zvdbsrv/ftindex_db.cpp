// zvdbsrv full-text indexes of one database (see ftindex_db.h).
#include "zvdbsrv/ftindex_db.h"

#include <algorithm>

#include "zvdbsrv/store.h"

// offsets_ and fields_ get one entry per set, even for sets without full-text fields, so a set
// number indexes both directly. Only a reference to schema is kept, so it must outlive this
// object. load then fills the indexes, record_changed keeps them current, and resolve and field
// lead from a wire number to an index.
ZvFtDatabase::ZvFtDatabase(const ZvSchema& schema) : schema_(schema) {
    for (const ZvSet& set : schema.sets) {
        std::vector<int> offs;
        int off = 0;
        for (int item : set.items) {
            // Each item starts where the previous ones end, with no padding: items of 4x1, 2x3 and
            // 8x1 bytes get offsets 0, 4 and 10.
            offs.push_back(off);
            off += schema.items[item].size * schema.items[item].count;
        }
        offsets_.push_back(std::move(offs));
        std::vector<std::unique_ptr<ZvFtIndex>> fields;
        // ZvFtIndex takes the shortest length first, so values[2] is the lower limit and values[1]
        // the upper.
        for (const ZvFtsField& f : set.fts)
            fields.push_back(std::make_unique<ZvFtIndex>(f.values[2], f.values[1]));
        fields_.push_back(std::move(fields));
    }
}

// Feeds each live record through record_changed, so loading and later writes index in the same
// way. Sets without full-text fields are skipped.
void ZvFtDatabase::load(const ZvStore& store) {
    for (size_t set = 0; set < fields_.size(); ++set) {
        if (fields_[set].empty())
            continue;
        const int s = static_cast<int>(set);
        const uint32_t live = store.live_records(s);
        uint32_t seen = 0;
        // Record numbers start at 1 and may have gaps, so the walk ends once as many records were
        // seen as the store counts live. The test against 0 stops it if recno wraps around.
        for (uint32_t recno = 1; seen < live && recno != 0; ++recno) {
            const uint8_t* rec = store.record(s, recno);
            if (rec == nullptr)
                continue;
            ++seen;
            record_changed(s, recno, rec);
        }
    }
}

// Brings all full-text fields of the set up to date with one record. An unknown set number is
// ignored.
void ZvFtDatabase::record_changed(int set, uint32_t recno, const uint8_t* rec) {
    if (set < 0 || static_cast<size_t>(set) >= fields_.size())
        return;
    const ZvSet& def = schema_.sets[static_cast<size_t>(set)];
    for (size_t f = 0; f < fields_[set].size(); ++f) {
        ZvFtIndex& index = *fields_[set][f];
        if (rec == nullptr) {
            index.drop_record(recno);
            continue;
        }
        std::vector<std::string> texts;
        // Each segment becomes a separate text, so a word cannot run on from one segment into the
        // next.
        for (const ZvSegment& seg : def.fts[f].segs) {
            auto at = std::find(def.items.begin(), def.items.end(), seg.item);
            if (at == def.items.end())
                continue; // a segment of an item this set does not hold
            // The place in the set's item list, not the item number, selects the entry in
            // offsets_.
            const size_t pos = static_cast<size_t>(at - def.items.begin());
            const ZvItem& item = schema_.items[static_cast<size_t>(seg.item)];
            const int item_len = item.size * item.count;
            // Both ends are clamped to the item: offset 6 and length 8 in a 10-byte item give
            // bytes 6 to 9, and a segment that starts past the end gives an empty text.
            const int begin = std::min(seg.offset, item_len);
            const int end = std::min(seg.offset + seg.length, item_len);
            const char* base = reinterpret_cast<const char*>(rec) + offsets_[set][pos];
            texts.emplace_back(base + begin, static_cast<size_t>(end - begin));
        }
        index.set_record(recno, texts);
    }
}

const ZvFtIndex* ZvFtDatabase::field(int set, int field) const {
    if (set < 0 || static_cast<size_t>(set) >= fields_.size())
        return nullptr;
    if (field < 0 || static_cast<size_t>(field) >= fields_[set].size())
        return nullptr;
    return fields_[set][field].get();
}

// With 5 items and 2 indexes, number 8 is the first full-text field (n = 0). If the sets have 0, 2
// and 1 fields, number 10 starts as n = 2, drops to 0 after the second set and gives set 2, field
// 0. set and field are written only on success.
bool ZvFtDatabase::resolve(int32_t number, int& set, int& field) const {
    int64_t n = int64_t{number} - 1 - static_cast<int64_t>(schema_.items.size()) -
                static_cast<int64_t>(schema_.indexes.size());
    if (n < 0)
        return false;
    for (size_t s = 0; s < fields_.size(); ++s) {
        const int64_t count = static_cast<int64_t>(fields_[s].size());
        if (n < count) {
            set = static_cast<int>(s);
            field = static_cast<int>(n);
            return true;
        }
        // n now counts from the first field of the next set.
        n -= count;
    }
    return false;
}
