// The diagnostics made of the outcome of a request/reply exchange: the driver's own record for a
// failed exchange, or the server's record fetched with an ErrorMessage when the server answered
// with a non-zero return code. Connection::HandleMessageError and the statement's counterpart both
// come here with their own queue and server id.
//
// Threads: runs under the call lock of the connection that owns session; the queue's own lock is
// taken to append.
#pragma once

#include <cstdint>

#include "driver/handles/error_data.h"

namespace vrexdrv {

class ClibConnection;

// Returns 0 for code 0; otherwise queues the diagnostic of the failure kind and returns code (or
// -1 when the diagnostic request cannot be built). With fetch_on_no_data clear, a code of 100 from
// the server fetches no diagnostic.
int32_t HandleExchangeError(DiagQueue& queue, ClibConnection& session, uint32_t server_id, int32_t code,
                            int32_t kind, bool fetch_on_no_data);

} // namespace vrexdrv
