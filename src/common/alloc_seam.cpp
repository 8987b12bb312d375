// The allocation failure seam (see alloc_seam.h).
#include "common/alloc_seam.h"

namespace {
uint32_t g_countdown = 0; // 0: unarmed; else allocations left until the failing one
} // namespace

void alloc_seam_fail_nth(uint32_t n) {
    g_countdown = n;
}

bool alloc_seam_fails() {
    if (g_countdown == 0)
        return false;
    return --g_countdown == 0;
}
