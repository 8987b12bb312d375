// idb_lock and idb_unlock: requests 3/4 and 3/5 (see lock.h).
#include "dbclient/lock/lock.h"

#include <cstring>

#include "common/bytes.h"
#include "common/gdebug.h"
#include "dbclient/cache/cache.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/settings.h"
#include "dbclient/idb.h"
#include "dbclient/open/context.h"
#include "dbclient/records/record_pack.h"
#include "dbclient/schema/global_lookup.h"
#include "dbclient/status/intrinsics.h"

namespace {

// Sends a lock or unlock request for a database, a set or a descriptor list and returns the
// server's first status word. Both public calls run through lock_call, which finds the context,
// starts the request in the client's buffer and lets put_argument append what the mode's scope
// needs. The order of the puts is the layout of the request: database id, mode byte, argument. An
// argument error returns before idb__exchange, so nothing goes out.
enum class Scope { Database, Set, List, Bad };

Scope scope_of(int mode) {
    switch (mode) {
    case 1:
    case 2:
    case 11:
    case 12:
        return Scope::Database;
    case 3:
    case 4:
    case 13:
    case 14:
        return Scope::Set;
    case 5:
    case 6:
    case 15:
    case 16:
        return Scope::List;
    default:
        return Scope::Bad;
    }
}

int32_t caller_i32(const void* p) {
    return static_cast<int32_t>(load32(static_cast<const uint8_t*>(p), idb__settings().int_byteorder));
}

// The mode's argument after the request header: 0, or the condition (nothing is sent then).
int32_t put_argument(idb_context* ctx, Buffer* b, const void* argument, int mode) {
    switch (scope_of(mode)) {
    case Scope::Database:
        return 0;
    case Scope::Set: {
        // A null argument becomes -1 and so ends as an unknown set.
        const int set = argument == nullptr ? -1 : idb__lookup_set(ctx->global, argument);
        if (set < 0)
            return S_BAD;
        // The lookup counts from 0 and the request from 1, so position 0 goes out as 1.
        Buffer_Put_i16(b, static_cast<int16_t>(set + 1));
        return 0;
    }
    case Scope::List: {
        if (argument == nullptr)
            return IDB_LOCK_LIST_BAD;
        const int32_t total = caller_i32(argument);
        if (total < 0)
            return IDB_LOCK_LIST_BAD;
        // The total leaves out its own 4-byte word: a total of 20 means 24 bytes to copy. The sum
        // is unsigned, so even the largest int32_t total does not overflow.
        const uint32_t size = static_cast<uint32_t>(total) + 4;
        Buffer_Put_align(b, 4);
        uint8_t* copy = Buffer_Put_obj(b, size);
        if (copy == nullptr)
            return IDB_LOCK_LIST_BAD;
        std::memcpy(copy, argument, size);
        // Works on the copy in the buffer, so the caller's list keeps its own byte order and can
        // be passed again, for instance to idb_unlock.
        return idb__convert_lock_descriptors(b, ctx->global, copy, size);
    }
    case Scope::Bad:
        break;
    }
    return IDB_BAD_MODE;
}

int lock_call(uint32_t dbid, const void* argument, int mode, int32_t* status, bool lock) {
    const char* name =
        lock ? idb__intrinsic_call(IDB_LOCK_INTRINSIC) : idb__intrinsic_call(IDB_UNLOCK_INTRINSIC);
    idb__enter(status, lock ? IDB_LOCK_INTRINSIC : IDB_UNLOCK_INTRINSIC, mode);
    idb_context* ctx = idb__context_or_fail(dbid, status);
    if (ctx == nullptr)
        return -1;
    if (ctx->open_mode == IDB_OPEN_INFO_ONLY)
        return idb__set_status(IDB_BAD_MODE, status);
    if (idb__trace_call('P', 2, name)) {
        gdebug_printf('P', 2, " dbid = %d", static_cast<int>(dbid));
        gdebug_printf('P', 2, " mode = %d", mode);
    }
    Buffer* b = ctx->client->buffer.get();
    idb__new_request(ctx->server, IDB_CLASS_DATABASE, lock ? IDB_REQ_LOCK : IDB_REQ_UNLOCK);
    Buffer_SetContext(b, name);
    Buffer_Put_i16(b, static_cast<int16_t>(ctx->server_dbid));
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    if (int32_t cond = put_argument(ctx, b, argument, mode))
        return idb__set_status(cond, status);
    // Happens before the exchange, so the caches are dropped even when the lock is then refused;
    // an unlock keeps them.
    if (lock)
        idb__invalidate_caches(); // blocks read before the lock may be stale
    if (!idb__exchange(ctx, status))
        return -1;
    return status[0];
}

} // namespace

int idb_lock(uint32_t dbid, const void* argument, int mode, int32_t* status) {
    return lock_call(dbid, argument, mode, status, true);
}

int idb_unlock(uint32_t dbid, const void* argument, int mode, int32_t* status) {
    return lock_call(dbid, argument, mode, status, false);
}
