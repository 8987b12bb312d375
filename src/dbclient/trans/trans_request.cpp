// Transaction requests on one connection (see trans_request.h).
#include "dbclient/trans/trans_request.h"

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/status/intrinsics.h"

namespace {

// Request and reply share the client's one buffer, whichever connection is used, so anything still
// needed from an earlier reply has to be copied out before this runs. The buffer keeps op by
// pointer, so the text must outlive the exchange.
Buffer* start(idb_server* s, uint16_t code, const char* op) {
    Buffer* b = s->client->buffer.get();
    idb__new_request(s, IDB_CLASS_DATABASE, code);
    Buffer_SetContext(b, op);
    return b;
}

// A 0 here covers only the transport and the status block; a server that refused the request also
// gives 0, with its condition in status[0].
int finish(idb_server* s, int32_t* status) {
    if (idb__call_server(s) != 0)
        return -1;
    return idb__get_status(s->client->buffer.get(), status) == 0 ? 0 : -1;
}

} // namespace

bool idb__tx_takes_part(const idb_server* server) {
    return !server->dead && (server->capabilities & IDB_CAP_TRANSACTIONS) != 0;
}

int idb__tx_send_begin(idb_server* s, const char* op, int level, uint32_t id, const char* comment,
                       int32_t* status) {
    Buffer* b = start(s, IDB_REQ_BEGIN, op);
    // The server reads the fields by position, so the order and widths of these Puts are the
    // message format.
    Buffer_Put_ui8(b, 1);
    // The level travels in one byte: 255 is the highest that fits, and 256 would arrive as 0.
    Buffer_Put_ui8(b, static_cast<uint8_t>(level));
    Buffer_Put_ui32(b, id);
    // Buffer_Put_str takes the length of its text, so null must become "", which still sends a
    // count of 1 and the NUL.
    Buffer_Put_str(b, comment ? comment : "");
    return finish(s, status);
}

int idb__tx_send_rollback(idb_server* s, const char* op, int mode, int level, uint32_t id, int32_t* status) {
    Buffer* b = start(s, IDB_REQ_ROLLBACK, op);
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_ui8(b, static_cast<uint8_t>(level));
    Buffer_Put_ui32(b, id);
    return finish(s, status);
}

int idb__tx_send_precommit(idb_server* s, int mode, int level, int32_t* status) {
    Buffer* b = start(s, IDB_REQ_PRECOMMIT, idb__intrinsic_call(IDB_COMMIT_INTRINSIC));
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_ui8(b, static_cast<uint8_t>(level));
    return finish(s, status);
}

int idb__tx_send_final(idb_server* s, int32_t* status) {
    start(s, IDB_REQ_FINAL_COMMIT, idb__intrinsic_call(IDB_COMMIT_INTRINSIC));
    return finish(s, status);
}

void idb__tx_trace_call(const char* what, const idb_server* s) {
    gdebug_printf('P', 2, "%s", what);
    gdebug_printf('P', 2, " server_id = %d", static_cast<int>(s->server_id));
}

// Zero is recorded too, so a success replaces the condition of an earlier failure; the subcode is
// left as it was.
int idb__tx_condition(const int32_t* status) {
    idb__last_status = status[0];
    return status[0];
}
