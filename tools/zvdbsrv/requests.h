// zvdbsrv's request table: class, code, name and handler of every request the stand-in answers.
// A handler reads the request's fields from the codec's receive side (the header already read)
// and builds its reply from zv_reply_begin on; it returns false for a malformed request, which
// the caller then refuses. The condition writer answers the fault "cond:N" in the request's own
// reply form.
//
// Threads: single-threaded; called by the poll loop only.
#pragma once

#include <cstdint>

#include "zvdbsrv/state.h"

struct ZvRequestCtx {
    ZvShared& shared;
    ZvConn& conn;
    Buffer* b;
    uint16_t reply_id;
};

struct ZvRequest {
    uint16_t req_class;
    uint16_t code;
    const char* name;
    bool (*handle)(ZvRequestCtx& ctx);
    void (*put_condition)(Buffer* b, int32_t condition); // null: a status block with [0]
};

// Replies with a status block (the caller adds what follows).
void zv_reply_status(ZvRequestCtx& ctx, uint16_t mask, const int32_t values[10]);
// Replies with a status block carrying [0] only.
void zv_reply_condition(ZvRequestCtx& ctx, int32_t condition);

// The table row of class/code, or null.
const ZvRequest* zv_find_request(uint16_t req_class, uint16_t code);

// Control requests (class 10).
bool zv_api_compat(ZvRequestCtx& ctx);
void zv_api_compat_condition(Buffer* b, int32_t condition);
