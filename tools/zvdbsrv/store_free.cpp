// zvdbsrv record storage: the free record slots of a set (see store_free.h).
#include "zvdbsrv/store_free.h"

#include <iterator>

void ZvFreeSlots::push_newest(uint32_t recno) {
    if (by_order_.empty())
        newest_ = oldest_ = 0;
    // Numbers in use lie above oldest_ and up to newest_. From empty, push_newest(7),
    // push_oldest(9), push_newest(4) store 7 at 1, 9 at 0 and 4 at 2, so pops give 4, 7, 9.
    by_order_.emplace(++newest_, recno);
    by_recno_[recno] = newest_;
}

void ZvFreeSlots::push_oldest(uint32_t recno) {
    if (by_order_.empty())
        newest_ = oldest_ = 0;
    // oldest_ is the next unused low number; it is lowered only after both maps have stored it.
    by_order_.emplace(oldest_, recno);
    by_recno_[recno] = oldest_--;
}

uint32_t ZvFreeSlots::pop_newest() {
    auto last = std::prev(by_order_.end());
    const uint32_t recno = last->second;
    by_recno_.erase(recno);
    by_order_.erase(last);
    return recno;
}

void ZvFreeSlots::remove(uint32_t recno) {
    auto it = by_recno_.find(recno);
    if (it == by_recno_.end())
        return;
    by_order_.erase(it->second);
    by_recno_.erase(it);
}
