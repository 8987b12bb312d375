// zvdbsrv request handling: one whole frame body of a connection in, reply frames out. The first
// frame is the handshake; every later one is a request with a header (id, class, code), checked
// against the fault settings and dispatched through the request table. Anything malformed gets a
// status >= 2 reply and the connection is marked for closing.
//
// Threads: single-threaded; called by the poll loop only.
#pragma once

#include <cstdint>

#include "zvdbsrv/state.h"

// Handles one frame body of len bytes (the length prefix already removed).
void zv_handle_frame(ZvShared& shared, ZvConn& conn, const uint8_t* body, uint32_t len);

// Queues a status >= 2 refusal with text and marks the connection for closing.
void zv_refuse(ZvShared& shared, ZvConn& conn, uint16_t id, uint16_t status, const char* text);
