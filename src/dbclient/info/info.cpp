// The DBINFO intrinsic: finds the open database, traces the call, hands the mode to its handler
// and fills the status array (see info.h).
#include "dbclient/info/info.h"

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/control/settings.h"
#include "dbclient/info/info_internal.h"
#include "dbclient/open/context.h"
#include "dbclient/records/record.h"
#include "dbclient/status/intrinsics.h"

namespace {

// Adapts the attribute handler to the signature stored in the table. The mode is dropped because
// 602 is the only entry routed here.
int attribute(idb_info_query& q, int32_t) {
    return idb__info_attribute(q);
}

// Every mode answered from the schema description, with its handler.
struct InfoMode {
    int32_t mode;
    // The mode is passed on because one handler serves several modes and switches on it again. A
    // mode added to the table therefore also needs a case in its handler, or the call still ends
    // in IDB_BAD_MODE.
    int (*serve)(idb_info_query& q, int32_t mode);
};
constexpr InfoMode kModes[] = {
    {101, idb__info_items},    {102, idb__info_items},    {103, idb__info_items},
    {104, idb__info_items},    {114, idb__info_items},    {204, idb__info_items},
    {201, idb__info_sets},     {-202, idb__info_sets},    {203, idb__info_sets},
    {301, idb__info_sets},     {302, idb__info_sets},     {303, idb__info_sets},
    {501, idb__info_indexes},  {502, idb__info_indexes},  {503, idb__info_indexes},
    {504, idb__info_indexes},  {505, idb__info_indexes},  {506, idb__info_indexes},
    {511, idb__info_fields},   {512, idb__info_fields},   {513, idb__info_fields},
    {514, idb__info_fields},   {515, idb__info_fts_sets}, {521, idb__info_fts_sets},
    {522, idb__info_fts_sets}, {523, idb__info_fts_sets}, {602, attribute},
};

int serve(idb_info_query& q, int32_t mode) {
    for (const InfoMode& m : kModes)
        if (m.mode == mode)
            return m.serve(q, mode);
    return IDB_BAD_MODE;
}

} // namespace

int idb__info(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer,
              int32_t length) {
    // Must be a plain assignment made before the success path, which ORs the open mode into this
    // same element.
    status[5] = IDB_INFO_INTRINSIC;
    status[8] = mode;
    idb_context* ctx = idb__find_context(dbid);
    if (ctx == nullptr || ctx->global == nullptr)
        return idb__set_status(S_BADID, status);
    if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_INFO_INTRINSIC))) {
        gdebug_printf('P', 2, " dbid = %d", static_cast<int>(dbid));
        gdebug_printf('P', 2, " mode = %d", mode);
    }
    // Leaves before the query is built: the 202 handler does its own status handling and its
    // return value is passed through, so none of the bookkeeping below applies to it.
    if (mode == 202)
        return idb__info202(dbid, qualifier, status, buffer, length);
    idb_info_query q;
    q.g = ctx->global;
    q.open_mode = ctx->open_mode;
    q.qual = static_cast<const uint8_t*>(qualifier);
    q.out = static_cast<uint8_t*>(buffer);
    // Zero would switch the length check off, so a negative size becomes 1, which is below the
    // smallest answer of 4 bytes.
    q.length = length < 0 ? 1 : length; // a negative size fits nothing
    q.order = idb__settings().int_byteorder;
    int rc = serve(q, mode);
    // The handler left the needed length in info_len. Mode 102 with a 20-byte buffer, for example,
    // reports 32 here.
    if (rc == IDB_SHORT_BUFFER)
        status[1] = q.info_len;
    if (rc != 0)
        return idb__set_status(rc, status);
    status[0] = status[2] = status[4] = status[6] = status[7] = status[9] = 0;
    status[1] = q.info_len;
    // The open mode goes above the low 12 bits, beside the intrinsic number: open mode 5 adds 5 <<
    // 12, or 20480.
    status[5] |= ctx->open_mode << 12;
    idb__last_status = 0;
    return 0;
}

// Length 0 turns the size checks off, so the caller must supply a buffer large enough for the
// whole answer.
int idb_info(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer) {
    return idb__info(dbid, qualifier, mode, status, buffer, 0);
}
