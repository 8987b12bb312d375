// zvdbsrv database requests, shared steps of the handlers (records.h is the interface): the
// open database a request names, the set checks, and the status-block replies.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>

#include "dbproto/conditions.h"
#include "dbproto/modes.h"
#include "zvdbsrv/records.h"

struct ZvDbRef {
    ZvOpenDb* open = nullptr;
    ZvStore* store = nullptr;
    const ZvSchema* schema = nullptr;
};

ZvConnRecords& zv_conn_records(ZvConn& conn);

// The open database with this server dbid: 0, or -11.
int32_t zv_find_open(ZvRequestCtx& ctx, int16_t dbid, ZvDbRef& ref);
// A 1-based set number the user may read: 0 with the set's position, or -21.
int32_t zv_check_set(const ZvDbRef& ref, int16_t setno, int& set);
// The write checks after the set: automatic master -24, open mode without writing -14, read
// access only -23.
int32_t zv_check_write(const ZvDbRef& ref, int set);
