// idb__info202: DBINFO mode 202, the set information only the server holds, request 3/3 (see
// record.h).
#include <cstring>

#include "common/bytes.h"
#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/settings.h"
#include "dbclient/open/context.h"
#include "dbclient/records/record.h"
#include "dbclient/records/record_pack.h"
#include "dbclient/schema/global_lookup.h"

namespace {

// Layout of the answer: a 16-byte name, one type byte, three blanks and three 4-byte integers, 16
// + 1 + 3 + 12 = 32.
constexpr int32_t kReplySize = 32;

// A signed 32-bit value in the caller's integer byte order.
void put_caller_i32(uint8_t* p, int32_t v) {
    store32(p, static_cast<uint32_t>(v), idb__settings().int_byteorder);
}

} // namespace

int idb__info202(uint32_t dbid, const void* set, int32_t* status, void* buffer, int32_t length) {
    idb__enter(status, IDB_INFO_INTRINSIC, 202);
    idb_context* ctx = idb__context_or_fail(dbid, status);
    if (ctx == nullptr)
        return -1;
    const int s = idb__set_or_fail(ctx, set, status);
    if (s < 0)
        return -1;
    // Tested before the buffer size, so a set without access gives S_BAD however small the buffer
    // is.
    if (idb__set_access(ctx->global, s) == 0)
        return idb__set_status(S_BAD, status);
    // Only a positive length is compared. The needed size is stored after idb__set_status, so it
    // stands whatever that call puts in the array.
    if (length > 0 && length < kReplySize) {
        idb__set_status(IDB_SHORT_BUFFER, status);
        status[1] = kReplySize;
        return -1;
    }
    if (gdebug_enabled('P', 2)) {
        gdebug_printf('P', 2, " idb__info202()");
        gdebug_printf('P', 2, "  dbid = %d", static_cast<int>(dbid));
        gdebug_printf('P', 2, "  setno = %d", s + 1);
    }
    // The same buffer carries the request out and the reply back, so the reads below are valid
    // only after the exchange has succeeded.
    Buffer* b = ctx->client->buffer.get();
    idb__new_request(ctx->server, IDB_CLASS_DATABASE, IDB_REQ_INFO);
    Buffer_SetContext(b, "idb__info202()");
    Buffer_Put_i16(b, static_cast<int16_t>(ctx->server_dbid));
    // Local set positions count from 0 and the request counts from 1, so position 0 is sent as 1.
    Buffer_Put_i16(b, static_cast<int16_t>(s + 1));
    Buffer_Put_i16(b, 202);
    if (!idb__exchange(ctx, status))
        return -1;
    // A condition from the server is returned as it is, before the reply is decoded, and the
    // caller's buffer stays untouched.
    if (status[0] != 0)
        return status[0];
    const char* name = nullptr;
    uint8_t type = 0;
    uint16_t rec_len = 0;
    uint32_t v1 = 0, v2 = 0;
    // The reads must keep the order of the fields in the reply. They are not checked one by one; a
    // single test after the last covers them.
    Buffer_Get_str(b, &name, 16);
    Buffer_Get_ui8(b, &type);
    Buffer_Get_ui16(b, &rec_len);
    Buffer_Get_ui32(b, &v1);
    Buffer_Get_ui32(b, &v2);
    // Has to come before the copy, since name is still null if its read did not deliver it.
    if (Buffer_RecvFailed(b)) {
        IDB_REMOTE_FAIL(IDB_SUB_DECODE);
        return idb__set_status(-1, status);
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    std::memcpy(out, name, 16);
    out[16] = type;
    std::memset(out + 17, ' ', 3);
    // The 16-bit length is sign-extended before it is widened: 65532 on the wire becomes -4 for
    // the caller.
    put_caller_i32(out + 20, static_cast<int16_t>(rec_len));
    put_caller_i32(out + 24, static_cast<int32_t>(v1));
    put_caller_i32(out + 28, static_cast<int32_t>(v2));
    return 0;
}
