// The request table of zvdbsrv (see requests.h).
#include "zvdbsrv/requests.h"

#include "dbproto/protocol.h"
#include "zvdbsrv/audit.h"
#include "zvdbsrv/block.h"
#include "zvdbsrv/locks.h"
#include "zvdbsrv/logon.h"
#include "zvdbsrv/records.h"
#include "zvdbsrv/scan_requests.h"
#include "zvdbsrv/trans.h"
#include "zvdbsrv/wire.h"

namespace {

// Routes each request by its class and code to the handler that answers it, and builds the plain
// status-block replies. zv_find_request walks the constant table row by row and hands back a
// pointer to the matching row, through which the handler is then called with a ZvRequestCtx. The
// last column matters only for answering with a condition: null stands for a status block with
// [0], which is what zv_reply_condition writes, while the control and scan rows name a writer for
// their own reply form. A new request needs a row here besides its handler.
const ZvRequest kRequests[] = {
    {IDB_CLASS_CONTROL, IDB_CTL_API_COMPAT, "api compatibility", zv_api_compat, zv_api_compat_condition},
    {IDB_CLASS_DATABASE, IDB_REQ_OPEN, "open", zv_db_open, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_CLOSE, "close", zv_db_close, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_INFO, "set information", zv_db_info, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_LOCK, "lock", zv_db_lock, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_UNLOCK, "unlock", zv_db_unlock, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_PUT, "put", zv_db_put, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_GET, "get", zv_db_get, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_UPDATE, "update", zv_db_update, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_DELETE, "delete", zv_db_delete, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_LOGON_LEGACY, "logon", zv_logon_legacy, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_BEGIN, "begin", zv_tx_begin, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_ROLLBACK, "rollback", zv_tx_rollback, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_PRECOMMIT, "pre-commit", zv_tx_precommit, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_FINAL_COMMIT, "final commit", zv_tx_final_commit, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_AUDIT, "audit", zv_audit, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_BLOCK_GET, "block get", zv_db_block_get, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_GET_RESYNC, "get, resync", zv_db_get_resync, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_UPDATE_RESYNC, "update, resync", zv_db_update_resync, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_DELETE_RESYNC, "delete, resync", zv_db_delete_resync, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_WORD, "full-text word", zv_db_word, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_LOGON_STEP1, "logon step 1", zv_logon_step1, nullptr},
    {IDB_CLASS_DATABASE, IDB_REQ_LOGON_STEP2, "logon step 2", zv_logon_step2, nullptr},
    {IDB_CLASS_SCAN, IDB_SCAN_NEW, "scan: new context", zv_scan_new, zv_scan_condition},
    {IDB_CLASS_SCAN, IDB_SCAN_DELETE, "scan: delete context", zv_scan_delete, zv_scan_condition},
    {IDB_CLASS_SCAN, IDB_SCAN_SEQ, "scan: sequential", zv_scan_seq, zv_scan_condition},
    {IDB_CLASS_SCAN, IDB_SCAN_RECORDS, "scan: by record numbers", zv_scan_records, zv_scan_condition},
    {IDB_CLASS_SCAN, IDB_SCAN_NEXT, "scan: next block", zv_scan_next, zv_scan_condition},
    {IDB_CLASS_SCAN, IDB_SCAN_KEY, "scan: key", zv_scan_key, zv_scan_condition},
    {IDB_CLASS_SCAN, IDB_SCAN_CHAIN, "scan: chain", zv_scan_chain, zv_scan_condition},
    {IDB_CLASS_SCAN, IDB_SCAN_FTS, "scan: full-text", zv_scan_fts, zv_scan_condition},
};

} // namespace

// Both fields must match, and the first matching row wins, so a second row with the same pair
// would not be reached. The pointer leads into a static table: it stays valid for the life of the
// program and is not the caller's to free.
const ZvRequest* zv_find_request(uint16_t req_class, uint16_t code) {
    for (const auto& r : kRequests)
        if (r.req_class == req_class && r.code == code)
            return &r;
    // Null is the result for any pair without a row, so test it before using handle or name.
    return nullptr;
}

// The reply has to be begun before the status block goes into the same buffer. Although declared
// with 10, the array arrives as a plain pointer, so the compiler does not check that ten values
// are there.
void zv_reply_status(ZvRequestCtx& ctx, uint16_t mask, const int32_t values[10]) {
    zv_reply_begin(ctx.b, ctx.shared.options.byte_order, ctx.reply_id, 0);
    zv_put_status_block(ctx.b, mask, values);
}

void zv_reply_condition(ZvRequestCtx& ctx, int32_t condition) {
    // Only [0] is given; the language sets the other nine elements to zero.
    const int32_t values[10] = {condition};
    zv_reply_status(ctx, 0x1, values);
}
