// zvdbsrv lock table: the locks each connection holds on each database (the whole database, a
// set, or the entries of a set whose item relates to a value), the conflicts between them, and
// the requests parked until a conflicting lock goes away.
//
// A connection's own locks never conflict with its new ones; locks accumulate until they are
// released. Conflicts with another connection's locks, by what is asked and what is held:
//   database:  anything held                                  -> 20
//   set:       database 20; the same set (or all sets) 22; entries in it 23
//   entries:   database 20; the set 22; entries of the set under another item 24, under the same
//              item with overlapping values ("=", "<=", ">=" as ranges) 25
// A write (put, update, delete) into a set is refused (-12) while another connection holds the
// database, the set, or entries of the set whose range holds the record's old or new value.
// A parked request waits for the connections holding what it conflicts with; a new wait that
// would close a cycle of waiting connections is a deadlock.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "zvdbsrv/schema.h"

inline constexpr int32_t ZV_LOCK_DATABASE = 20; // database locked or contains locks
inline constexpr int32_t ZV_LOCK_SET = 22;      // set locked
inline constexpr int32_t ZV_LOCK_ENTRIES = 23;  // entries locked within set
inline constexpr int32_t ZV_LOCK_ITEM = 24;     // item conflicts with current locks
inline constexpr int32_t ZV_LOCK_SAME = 25;     // entry or entries already locked
inline constexpr int32_t ZV_LOCK_DEADLOCK = -35;
inline constexpr int32_t ZV_LOCK_WRITE = -12; // write into what another connection locked

struct ZvLock {
    enum class Kind { Database, Set, Entries };
    Kind kind = Kind::Database;
    int set = -1;               // Set, Entries: set position; -1 every set
    int item = -1;              // Entries: item position in the schema
    char op = '=';              // Entries: '=' equal, '<' at most, '>' at least
    std::vector<uint8_t> value; // Entries: numbers in host order, characters as they stand

    bool operator==(const ZvLock&) const = default;
};

class ZvLockTable {
  public:
    // 0 when conn may take every lock in `want` on database db now; else the condition of the
    // first conflict, with the connections holding conflicting locks in *holders.
    int32_t conflict(uint32_t conn, int db, const ZvSchema& schema, const std::vector<ZvLock>& want,
                     std::vector<uint32_t>* holders = nullptr) const;
    void grant(uint32_t conn, int db, const std::vector<ZvLock>& locks);
    // True when another connection holds a lock that covers a record of `set` as it was (before)
    // or as it will be (after); either may be null. Records are in the store's form.
    bool blocks_write(uint32_t conn, int db, const ZvSchema& schema, int set, const uint8_t* before,
                      const uint8_t* after) const;
    // Releases the connection's locks on db: all of them, those on one set (and its entries),
    // or those equal to one of `which`. The count released.
    size_t release_all(uint32_t conn, int db);
    size_t release_set(uint32_t conn, int db, int set);
    size_t release_equal(uint32_t conn, int db, const std::vector<ZvLock>& which);
    // Every lock of the connection on every database.
    void release_conn(uint32_t conn);
    size_t held(uint32_t conn) const;

    // Waiting: conn waits for the holders of what it asked (see waits_for).
    struct Wait {
        uint32_t conn = 0;
        int db = -1;
        const ZvSchema* schema = nullptr;
        std::vector<ZvLock> locks;
        uint16_t reply_id = 0;
        void* owner = nullptr; // the caller's handle for answering later
    };
    // True when parking conn behind `holders` would close a cycle of waiting connections.
    bool would_deadlock(uint32_t conn, const std::vector<uint32_t>& holders) const;
    void park(Wait w) { waits_.push_back(std::move(w)); }
    // Grants the parked requests that no longer conflict, in the order they were parked, and
    // returns them (removed from the queue).
    std::vector<Wait> grant_waiting();
    // Drops the connection's parked request, if any.
    void unpark(uint32_t conn);
    bool waiting(uint32_t conn) const;

  private:
    struct Held {
        uint32_t conn;
        ZvLock lock;
    };
    std::map<int, std::vector<Held>> held_; // by database
    std::vector<Wait> waits_;
};
