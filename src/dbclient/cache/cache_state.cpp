// Process-wide state of the read-ahead cache: the ZV_DBCACHE setting, the clock and the
// generation (see cache.h).
#include <time.h>

#include <cstdlib>
#include <new>

#include "dbclient/cache/cache.h"
#include "dbclient/open/context.h"

namespace {

// Holds what all connections share: a setting read from the environment on first use and then
// remembered, a replaceable clock, and a generation number. Raising the generation touches no
// block; each is found stale when its set is next read and the numbers differ.
bool g_setting_read = false;
bool g_enabled = true;
int32_t g_cap = 0;
uint32_t g_generation = 0;
idb_cache_clock_fn g_clock = nullptr;

int64_t monotonic_us() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0; // a failed clock only ages nothing
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace

bool idb__cache_wanted(int32_t* cap) {
    if (!g_setting_read) {
        g_setting_read = true;
        g_enabled = true;
        g_cap = 0;
        if (const char* v = std::getenv("ZV_DBCACHE")) {
            // Text without a leading number gives 0 and switches caching off, as 0 does. 1 leaves
            // it on without a cap, 50 sets a cap of 50, and larger values stop at 0x7FFFFFFF.
            long n = std::strtol(v, nullptr, 10);
            if (n <= 0)
                g_enabled = false;
            else if (n >= 2)
                g_cap = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
        }
    }
    *cap = g_cap;
    return g_enabled;
}

void idb__cache_forget_setting() {
    g_setting_read = false;
}

void idb__cache_set_clock(idb_cache_clock_fn clock) {
    g_clock = clock;
}

int64_t idb__cache_now() {
    return g_clock != nullptr ? g_clock() : monotonic_us();
}

uint32_t idb__cache_generation() {
    return g_generation;
}

void idb__invalidate_caches() {
    ++g_generation;
}

idb_db_cache* idb__cache_new(int32_t set_count) {
    std::unique_ptr<idb_db_cache> c(new (std::nothrow) idb_db_cache);
    if (c == nullptr)
        return nullptr;
    try {
        // A negative count makes an empty cache; if memory runs out, the unique_ptr frees the
        // object.
        c->set_ctx.resize(static_cast<size_t>(set_count < 0 ? 0 : set_count));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return c.release();
}

void idb_db_cache_free::operator()(idb_db_cache* c) const {
    delete c;
}
