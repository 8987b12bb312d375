// zvdbsrv record storage: the records of one database, kept in memory with IMAGE behaviour.
//
// Every set holds numbered record slots (numbers from 1, stable for the life of a record; a freed
// slot is reused by the next put, most recently freed first). Masters are reached by their key
// through a hash. Every detail path is a chain per master entry, kept in the order of the path's
// sort item when it has one (equal values in insertion order), else in insertion order. An
// automatic master entry is created with the first detail that names its key and removed with
// the last one.
//
// Records are held as their bytes in the database's own form: integers and reals in the host's
// byte order, characters as they stand; the wire layer converts. A ZvCursor holds what one open
// database remembers per set: the current record and the current chain. How the chain of chained
// reads is chosen is documented in README.md ("Current record and chain").
//
// Results are IMAGE conditions: 0 success, positive exceptional conditions, negative errors.
//
// Threads: single-threaded; one store per served database, used by the poll loop only; the cursors of
// every connection that opened the database share it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbproto/conditions.h"
#include "dbproto/modes.h"
#include "zvdbsrv/schema.h"

struct ZvStoreImage; // before-images of writes (trans_image.h)

// Conditions only the store answers with (the positional ones, 11 to 17, are the protocol's:
// dbproto/conditions.h).
inline constexpr int32_t ZV_COND_SET_FULL = 16;     // the set's capacity is used up
inline constexpr int32_t ZV_COND_BROKEN_CHAIN = 18; // chain links do not lead back (never by design)
inline constexpr int32_t ZV_COND_KEY_CHANGE = 41;   // update would change a master's key
inline constexpr int32_t ZV_COND_DUPLICATE = 43;    // master key exists, or put at a used number
inline constexpr int32_t ZV_COND_HAS_CHAINS = 44;   // delete of a master entry with details

// Bounds for sets without a capacity: the most records a set holds, and how far beyond its last
// slot a put at a given record number may reach (every slot up to it is made).
inline constexpr uint32_t ZV_MAX_RECORDS = 16u * 1024 * 1024;
inline constexpr uint32_t ZV_MAX_PUT_GAP = 65536;
// Default bound of the record slots (live and free) of all sets of one database together.
inline constexpr uint32_t ZV_MAX_SLOTS = 16u * 1024 * 1024;

// Get modes.
inline constexpr int ZV_GET_REREAD = 1;
inline constexpr int ZV_GET_SERIAL_FWD = 2;
inline constexpr int ZV_GET_SERIAL_BACK = 3;
inline constexpr int ZV_GET_DIRECTED = 4;
inline constexpr int ZV_GET_CHAIN_FWD = 5;
inline constexpr int ZV_GET_CHAIN_BACK = 6;
inline constexpr int ZV_GET_KEY = 7;

struct ZvSetCursor {
    uint32_t current = 0;      // current record, 0 none
    int chain_path = -1;       // detail sets: path of the current chain, -1 none
    uint32_t chain_master = 0; // master record that heads the current chain
    uint32_t chain_prev = 0;   // links of the current record in that chain when it was last
    uint32_t chain_next = 0;   // reached, so a chained walk survives the record's deletion
};

struct ZvCursor {
    std::vector<ZvSetCursor> sets;
    int last_set = -1; // set of the last get, whose words 3/29 lists
    int word_set = -1; // set the word list below was built for
    std::vector<std::string> words;
    long word_idx = -1; // word handed out last, -1 none
};

struct ZvRead {
    uint32_t recno = 0;
    const uint8_t* data = nullptr; // record bytes (record length), null for positioning modes
    int32_t chain_count = 0;       // masters: entries on the first chain path
    uint32_t prev = 0, next = 0;   // details: links in the current chain
};

class ZvStore {
  public:
    explicit ZvStore(const ZvSchema& schema);
    ~ZvStore();
    ZvStore(const ZvStore&) = delete;
    ZvStore& operator=(const ZvStore&) = delete;

    const ZvSchema& schema() const;
    ZvCursor new_cursor() const;
    int record_length(int set) const;
    uint32_t live_records(int set) const;
    // Byte offset of the item at position pos of the set's item list.
    int item_offset(int set, int pos) const;
    // Record bytes of a live record, or null.
    const uint8_t* record(int set, uint32_t recno) const;
    // The master entry of a key (the key item's bytes in host form) through the key hash: its
    // record number, or 0 when there is none.
    uint32_t find_master(int set, const std::string& key) const;
    // Highest record number the set has a slot for (live or free), 0 when none: serial walks end there.
    uint32_t last_recno(int set) const;

    // Reads by mode. recno is the argument of modes 4, 12, 13, 22, 23; key the value of mode 7
    // (key_len bytes; it must equal the key item's length).
    int32_t get(ZvCursor& cur, int set, int mode, uint32_t recno, const uint8_t* key, size_t key_len,
                ZvRead& out);
    // Adds a record; at = 0 takes a free slot, else that record number. recno gets the number.
    int32_t put(ZvCursor& cur, int set, const uint8_t* rec, uint32_t at, uint32_t& recno);
    // Replaces the current record (mode 1 and 2 alike), moving a detail between chains when a
    // search item changes and within its chain when a sort item changes.
    int32_t update(ZvCursor& cur, int set, const uint8_t* rec);
    // Deletes the current record.
    int32_t remove(ZvCursor& cur, int set);
    // Makes recno the set's current record (and its chain the current chain).
    void resync(ZvCursor& cur, int set, uint32_t recno);
    // Forgets the cursor's positions in one set.
    void close_set(ZvCursor& cur, int set) const;
    // Leaves a free slot at the end of a set (data files mark one with "-"): 0, or 16 when the
    // database holds its most slots.
    int32_t add_free_slot(int set);
    // Bounds the slots, live and free, of all sets together (ZV_MAX_SLOTS until set): a write
    // that needs more gives 16.
    void set_slot_limit(uint64_t slots);
    // The most slots that bytes of memory hold for this database when every slot is of its most
    // costly set, or of the free list: the slot itself three times over (the table's old and grown
    // copies while it grows), its record, its links or chains, or its free-list entries, and their
    // allocations' overhead. At least 1.
    uint64_t slots_within(uint64_t bytes) const;
    // Called after every record that is added, changed or removed (rec null), automatic master
    // entries included, so indexes over the records can follow.
    using Observer = std::function<void(int set, uint32_t recno, const uint8_t* rec)>;
    void set_observer(Observer observer);

    // Before-images for taking writes back exactly (trans_image.h): while an image is attached,
    // every slot and every set's bookkeeping a write changes is copied into it first. Attaching
    // null detaches and seals the image. restore_image puts an image back (chains, automatic
    // masters and free slots included) and tells the observer; it changes nothing and returns
    // false when other writes have changed the image's sets since it was sealed.
    void attach_image(ZvStoreImage* image);
    bool restore_image(const ZvStoreImage& image);

    // Next word of the full-text word list of the set last read: mode 1 forward, mode 2 backward.
    // 0 with the word, or 11 past either end; 17 when the set has no full-text fields.
    int32_t next_word(ZvCursor& cur, int mode, std::string& word) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
