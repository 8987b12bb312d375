// Whether a call lock is held, asked from another thread (the holder itself could take it again).
#pragma once

#include <future>

#include "driver/handles/call_lock.h"

namespace vrexdrv {

// True when another thread cannot take the lock right now.
inline bool held_elsewhere(CallLock& lock) {
    return std::async(std::launch::async,
                      [&lock] {
                          if (!lock.try_lock())
                              return true;
                          lock.unlock();
                          return false;
                      })
        .get();
}

} // namespace vrexdrv
