// zvdbsrv record storage: the free record slots of one set, reused most recently freed first.
// Puts at far record numbers leave many free slots behind, and each later put at a given number
// takes its own slot out of them, so every operation here is O(log n) in the free slots.
//
// Threads: single-threaded; part of a store, used by the poll loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>

class ZvFreeSlots {
  public:
    bool empty() const { return by_order_.empty(); }
    size_t size() const { return by_order_.size(); }
    // A freed slot: reused before every slot freed earlier.
    void push_newest(uint32_t recno);
    // A slot reused only after every other free slot (data files mark these).
    void push_oldest(uint32_t recno);
    // Takes the slot freed last out of the list (the list must not be empty).
    uint32_t pop_newest();
    // Takes recno out of the list when it is there.
    void remove(uint32_t recno);

  private:
    // Reuse order: the highest sequence number goes first.
    std::map<int64_t, uint32_t> by_order_;
    std::unordered_map<uint32_t, int64_t> by_recno_;
    int64_t newest_ = 0, oldest_ = 0;
};
