// StatementIndex: the addresses of the live statement handles, so that a statement call (SQLFetch,
// SQLGetData and the rest, once per row or per value) finds its handle in constant time instead of
// walking every environment, connection and statement under the lookup chain's locks. A statement
// enters when its connection adds it and leaves when it is destroyed, whatever destroys it. The
// index is made before the registry and outlives it, so statements deleted with the registry at
// unload still find it.
//
// An application calls on one statement many times in a row, so the index remembers the last
// statement found and the count of removals at that moment: while no statement has left the index
// since, that handle is still live and is found without the lock.
//
// Threads: any thread; the index's own lock guards the addresses and the freeing marks of the
// statements it finds. It is taken alone, or inside a connection's statements_mutex (adding). The
// removal count is atomic; the remembered statement is written under the lock in a sequence (a
// seqlock) and read without it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vrexdrv {

class Statement;

class StatementIndex {
  public:
    // False when the address could not be stored (memory); lookups then walk the lists.
    bool Add(const Statement* stmt);
    void Remove(const Statement* stmt);
    // The live statement at handle when it is in the index and not being freed, marked when asked;
    // null otherwise (also for a statement the index does not hold).
    Statement* Claim(const void* handle, bool mark);
    // The index holds the address (nothing is read through it).
    bool Holds(const void* handle);
    // True when handle is the statement found last and no statement has left the index since, so
    // it is still live (its freeing mark is the caller's to check). Read without the lock, as a
    // seqlock reader does: a pair read between two equal even sequence numbers was written together.
    bool IsRecent(const void* handle) const {
        const uint64_t seq = recent_seq_.load(std::memory_order_acquire);
        const void* recent = recent_handle_.load(std::memory_order_relaxed);
        const uint64_t removals = recent_removals_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return (seq & 1) == 0 && recent_seq_.load(std::memory_order_relaxed) == seq && handle &&
               recent == handle && removals == removals_.load(std::memory_order_acquire);
    }

  private:
    // An open-addressed table of addresses, linear probing, at most half full; a lookup reads one
    // or two slots instead of dividing for a bucket and following its chain.
    size_t SlotOf(const void* handle) const;
    bool HoldsLocked(const void* handle) const;
    // Doubles the table (throws std::bad_alloc, leaving it as it was).
    void Grow();

    std::mutex lock_;
    std::vector<const void*> slots_;
    size_t count_ = 0;
    // Raised by every removal: a remembered statement is trusted only while it is unchanged.
    std::atomic<uint64_t> removals_{0};
    // The statement found last and the removal count then; odd sequence while they are written.
    std::atomic<uint64_t> recent_seq_{0};
    std::atomic<const void*> recent_handle_{nullptr};
    std::atomic<uint64_t> recent_removals_{0};
};

// The one index of the process (inline: every statement call asks for it).
inline StatementIndex& LiveStatements() {
    static StatementIndex index;
    return index;
}

} // namespace vrexdrv
