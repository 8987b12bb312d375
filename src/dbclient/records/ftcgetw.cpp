// idb_ftcgetw: the next word of the server's full-text word list, request 3/29 (see record.h).
#include <algorithm>
#include <cstring>

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "dbclient/idb.h"
#include "dbclient/open/context.h"
#include "dbclient/records/record.h"
#include "dbclient/records/record_pack.h"
#include "dbclient/status/intrinsics.h"

namespace {

// Asks the server for the next full-text word and copies as much of it as fits into the caller's
// buffer. The context, both modes and the server's capability are checked before the request is
// built. After the exchange the same buffer object holds the reply, and the word is read from it
// using the length in status[1].
constexpr int kFullTextCapability = 11;

} // namespace

int idb_ftcgetw(uint32_t dbid, int mode, int32_t* status, void* buffer, int32_t size) {
    idb__enter(status, IDB_FTCGETW_INTRINSIC, mode);
    idb_context* ctx = idb__context_or_fail(dbid, status);
    if (ctx == nullptr)
        return -1;
    if (ctx->open_mode == IDB_OPEN_INFO_ONLY || (mode != 1 && mode != 2))
        return idb__set_status(IDB_BAD_MODE, status);
    if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_FTCGETW_INTRINSIC))) {
        gdebug_printf('P', 2, " dbid = %d", static_cast<int>(dbid));
        gdebug_printf('P', 2, " mode = %d", mode);
    }
    if (idb_capabilities(dbid, kFullTextCapability) != 1) {
        IDB_REMOTE_FAIL(IDB_SUB_NO_CAPABILITY);
        return idb__set_status(-1, status);
    }
    Buffer* b = ctx->client->buffer.get();
    idb__new_request(ctx->server, IDB_CLASS_DATABASE, IDB_REQ_WORD);
    Buffer_SetContext(b, idb__intrinsic_call(IDB_FTCGETW_INTRINSIC));
    Buffer_Put_i16(b, static_cast<int16_t>(ctx->server_dbid));
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    // A negative size goes out as 0; cast directly, -1 would ask for 4294967295 bytes.
    Buffer_Put_ui32(b, static_cast<uint32_t>(std::max<int32_t>(size, 0)));
    if (!idb__exchange(ctx, status))
        return -1;
    // status[1] is taken as a word length only under condition 0, so any other condition returns
    // before it is looked at.
    if (status[0] != 0)
        return status[0];
    // The word's length comes from the server: it must be there in the reply, and no more than
    // the caller's buffer takes is copied.
    const char* word = nullptr;
    // The sign test comes first because the cast would turn a negative length into a huge one.
    // Length 0 skips the read and leaves word null, which ends in success with nothing copied.
    if (status[1] < 0 || (status[1] > 0 && Buffer_Get_str(b, &word, static_cast<uint32_t>(status[1])) != 0)) {
        IDB_REMOTE_FAIL(IDB_SUB_DECODE);
        return idb__set_status(-1, status);
    }
    // With status[1] = 40 and size = 32, 32 bytes are copied and status[1] still says 40, which
    // tells the caller that the word was cut.
    if (word != nullptr && size > 0)
        std::memcpy(buffer, word, static_cast<size_t>(std::min(status[1], size)));
    return 0;
}
