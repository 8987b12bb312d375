// zvdbsrv full-text indexes of one database: one ZvFtIndex per full-text field of every set,
// built from the records a store holds and kept current through the store's write notices.
//
// Field numbers on the wire continue the combined numbering of items and indexes: the first
// full-text field of the first set that has any is item count + index count + 1, and the fields
// follow set by set in schema order, as the root lists them.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zvdbsrv/ftindex.h"
#include "zvdbsrv/schema.h"

class ZvStore;

class ZvFtDatabase {
  public:
    explicit ZvFtDatabase(const ZvSchema& schema);

    // Indexes every live record of the store (which must hold records of the same schema).
    void load(const ZvStore& store);
    // A record was written (rec: its new bytes in the store's layout) or deleted (rec null).
    void record_changed(int set, uint32_t recno, const uint8_t* rec);
    // The index of a set's field (0-based within the set), or null.
    const ZvFtIndex* field(int set, int field) const;

    // Resolves a wire field number: true with the set and the field's place within the set.
    bool resolve(int32_t number, int& set, int& field) const;

  private:
    const ZvSchema& schema_;
    std::vector<std::vector<int>> offsets_;                       // per set, per item of its list
    std::vector<std::vector<std::unique_ptr<ZvFtIndex>>> fields_; // per set, per full-text field
};
