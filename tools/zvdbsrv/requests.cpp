// The request table of zvdbsrv (see requests.h).
#include "zvdbsrv/requests.h"

#include "zvdbsrv/audit.h"
#include "zvdbsrv/block.h"
#include "zvdbsrv/locks.h"
#include "zvdbsrv/logon.h"
#include "zvdbsrv/records.h"
#include "zvdbsrv/scan_requests.h"
#include "zvdbsrv/trans.h"
#include "zvdbsrv/wire.h"

namespace {

const ZvRequest kRequests[] = {
    {10, 3, "api compatibility", zv_api_compat, zv_api_compat_condition},
    {3, 1, "open", zv_db_open, nullptr},
    {3, 2, "close", zv_db_close, nullptr},
    {3, 3, "set information", zv_db_info, nullptr},
    {3, 4, "lock", zv_db_lock, nullptr},
    {3, 5, "unlock", zv_db_unlock, nullptr},
    {3, 6, "put", zv_db_put, nullptr},
    {3, 8, "get", zv_db_get, nullptr},
    {3, 9, "update", zv_db_update, nullptr},
    {3, 10, "delete", zv_db_delete, nullptr},
    {3, 14, "logon", zv_logon_legacy, nullptr},
    {3, 15, "begin", zv_tx_begin, nullptr},
    {3, 16, "rollback", zv_tx_rollback, nullptr},
    {3, 17, "pre-commit", zv_tx_precommit, nullptr},
    {3, 18, "final commit", zv_tx_final_commit, nullptr},
    {3, 20, "audit", zv_audit, nullptr},
    {3, 21, "block get", zv_db_block_get, nullptr},
    {3, 22, "get, resync", zv_db_get_resync, nullptr},
    {3, 23, "update, resync", zv_db_update_resync, nullptr},
    {3, 24, "delete, resync", zv_db_delete_resync, nullptr},
    {3, 29, "full-text word", zv_db_word, nullptr},
    {3, 30, "logon step 1", zv_logon_step1, nullptr},
    {3, 31, "logon step 2", zv_logon_step2, nullptr},
    {5, 1, "scan: new context", zv_scan_new, zv_scan_condition},
    {5, 2, "scan: delete context", zv_scan_delete, zv_scan_condition},
    {5, 3, "scan: sequential", zv_scan_seq, zv_scan_condition},
    {5, 4, "scan: by record numbers", zv_scan_records, zv_scan_condition},
    {5, 5, "scan: next block", zv_scan_next, zv_scan_condition},
    {5, 6, "scan: key", zv_scan_key, zv_scan_condition},
    {5, 7, "scan: chain", zv_scan_chain, zv_scan_condition},
    {5, 8, "scan: full-text", zv_scan_fts, zv_scan_condition},
};

} // namespace

const ZvRequest* zv_find_request(uint16_t req_class, uint16_t code) {
    for (const auto& r : kRequests)
        if (r.req_class == req_class && r.code == code)
            return &r;
    return nullptr;
}

void zv_reply_status(ZvRequestCtx& ctx, uint16_t mask, const int32_t values[10]) {
    zv_reply_begin(ctx.b, ctx.shared.options.byte_order, ctx.reply_id, 0);
    zv_put_status_block(ctx.b, mask, values);
}

void zv_reply_condition(ZvRequestCtx& ctx, int32_t condition) {
    const int32_t values[10] = {condition};
    zv_reply_status(ctx, 0x1, values);
}
