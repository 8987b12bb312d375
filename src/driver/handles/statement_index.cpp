// The index of live statement handles.
#include "driver/handles/statement_index.h"

#include <bit>
#include <cstdint>

#include "common/alloc_seam.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

size_t StatementIndex::SlotOf(const void* handle) const {
    // Fibonacci hashing of the address without its alignment bits; the table's size is a power of
    // two, so the top bits of the product pick the slot.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)) >> 4;
    const int bits = std::countr_zero(slots_.size());
    return bits == 0 ? 0 : static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void StatementIndex::Grow() {
    std::vector<const void*> old(slots_.size() < 16 ? 16 : slots_.size() * 2, nullptr);
    old.swap(slots_);
    for (const void* handle : old) {
        if (!handle)
            continue;
        size_t i = SlotOf(handle);
        while (slots_[i])
            i = (i + 1) & (slots_.size() - 1);
        slots_[i] = handle;
    }
}

bool StatementIndex::Add(const Statement* stmt) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!alloc_try([&] {
            if ((count_ + 1) * 2 > slots_.size())
                Grow();
        }))
        return false;
    size_t i = SlotOf(stmt);
    while (slots_[i]) {
        if (slots_[i] == stmt)
            return true;
        i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = stmt;
    ++count_;
    return true;
}

void StatementIndex::Remove(const Statement* stmt) {
    std::lock_guard<std::mutex> hold(lock_);
    if (slots_.empty())
        return;
    const size_t mask = slots_.size() - 1;
    size_t i = SlotOf(stmt);
    while (slots_[i] && slots_[i] != stmt)
        i = (i + 1) & mask;
    if (!slots_[i])
        return;
    removals_.fetch_add(1, std::memory_order_acq_rel);
    // Backward-shift deletion: each entry after the hole that may sit there moves into it, so every
    // probe sequence stays unbroken without tombstones.
    size_t hole = i;
    for (size_t j = (i + 1) & mask; slots_[j]; j = (j + 1) & mask) {
        const size_t home = SlotOf(slots_[j]);
        // The entry at j may move to hole when its home is not cyclically inside (hole, j].
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (!stays) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = nullptr;
    --count_;
}

bool StatementIndex::HoldsLocked(const void* handle) const {
    if (slots_.empty() || !handle)
        return false;
    size_t i = SlotOf(handle);
    while (slots_[i] != handle) {
        if (!slots_[i])
            return false;
        i = (i + 1) & (slots_.size() - 1);
    }
    return true;
}

bool StatementIndex::Holds(const void* handle) {
    std::lock_guard<std::mutex> hold(lock_);
    return HoldsLocked(handle);
}

Statement* StatementIndex::Claim(const void* handle, bool mark) {
    if (!mark && IsRecent(handle)) {
        auto* stmt = static_cast<Statement*>(const_cast<void*>(handle));
        if (stmt->freeing_mark.load() == 0)
            return stmt;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (!HoldsLocked(handle))
        return nullptr;
    // Only a statement the index holds is read through the application's pointer.
    auto* stmt = static_cast<Statement*>(const_cast<void*>(handle));
    if (stmt->freeing_mark.load() != 0)
        return nullptr;
    if (mark) {
        stmt->freeing_mark.store(1);
    } else {
        const uint64_t seq = recent_seq_.load(std::memory_order_relaxed);
        recent_seq_.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        recent_handle_.store(handle, std::memory_order_relaxed);
        recent_removals_.store(removals_.load(std::memory_order_relaxed), std::memory_order_relaxed);
        recent_seq_.store(seq + 2, std::memory_order_release);
    }
    return stmt;
}

} // namespace vrexdrv
