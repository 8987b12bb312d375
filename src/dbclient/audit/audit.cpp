// Audit records sent to the database servers: submission, sending and replay.
#include "dbclient/audit/audit.h"

#include <cstring>

#include "common/gdebug.h"
#include "dbclient/audit/audit_list.h"
#include "dbclient/audit/audit_record.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "dbclient/status/intrinsics.h"

namespace {

// Submits audit records, sends them to servers and replays them to a connection that joins.
// idb_audit checks and, for modes 1 and 2, wraps the data, stores it in the client's list and then
// sends the stored copy through idb__audit; idb__replay_audit uses the same sender for the default
// record and the listed ones. Results travel in the caller's status array: refused arguments set
// only the condition there, while remote failures copy the library's last status and subcode into
// it.
void set_intrinsic(int32_t* status, int mode) {
    status[5] = IDB_AUDIT_INTRINSIC;
    status[8] = mode;
}

int refuse(int32_t* status, int32_t condition) {
    status[0] = condition;
    return -1;
}

int remote_failure(int32_t* status) {
    status[0] = idb__last_status;
    status[9] = idb__last_subcode;
    return -1;
}

void trace_data(const char* fmt_short, const char* fmt_long, const IdbAuditRecord& r) {
    const char* text = reinterpret_cast<const char*>(r.data);
    // The data need not end in a NUL, so both formats must carry a precision: the short one takes
    // it as an argument, the long one has it built in.
    if (r.length > 256)
        gdebug_printf('P', 2, fmt_long, text);
    else
        gdebug_printf('P', 2, fmt_short, static_cast<int>(r.length), text);
}

} // namespace

const IdbAuditRecord& idb__default_audit_record() {
    static IdbAuditRecord record;
    static bool built = false;
    if (!built) {
        // The flag is set before collecting, so a failed attempt is not repeated and later calls
        // get the same empty record.
        built = true;
        if (idb__collect_audit_data(&record) != 0)
            record = IdbAuditRecord{};
    }
    return record;
}

int idb__audit(idb_server* s, int mode, int32_t* status, const IdbAuditRecord* record) {
    if (mode < 0 || mode > 2)
        return refuse(status, IDB_BAD_MODE);
    if (record == nullptr || record->data == nullptr)
        return refuse(status, S_BAD);
    if (!(s->capabilities & IDB_CAP_AUDIT)) {
        gdebug_printf('P', 1, "idb__audit() note: server does not have audit capabilities, server_id=%d",
                      static_cast<int>(s->server_id));
        // A server without the capability counts as success with a cleared status, so a replay to
        // it does not fail.
        for (int i = 0; i < 10; ++i)
            status[i] = 0;
        set_intrinsic(status, mode);
        idb__last_status = 0;
        return 0;
    }
    if (idb__trace_call('P', 2, "idb__audit()")) {
        gdebug_printf('P', 2, " mode = %d", mode);
        gdebug_printf('P', 2, " size = %d", static_cast<int>(record->length));
        trace_data(" data = \"%.*s\"", " data = \"%.256s\" ...", *record);
    }
    set_intrinsic(status, mode);
    Buffer* b = s->client->buffer.get();
    idb__new_request(s, IDB_CLASS_DATABASE, IDB_REQ_AUDIT);
    Buffer_SetContext(b, idb__intrinsic_call(IDB_AUDIT_INTRINSIC));
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_ui32(b, record->length);
    if (record->length > 0) {
        if (uint8_t* p = Buffer_Put_raw(b, record->length))
            std::memcpy(p, record->data, record->length);
    }
    if (idb__call_server(s) != 0 || idb__get_status(b, status) != 0)
        return remote_failure(status);
    // A nonzero condition from the server is returned as it is; it ends the loop in
    // idb__replay_audit, and idb_audit turns it into -1.
    return status[0];
}

int idb__replay_audit(idb_server* s, int32_t* status) {
    int rc = idb__audit(s, 0, status, &idb__default_audit_record());
    const IdbAuditList& list = s->client->audit_list;
    for (std::size_t i = 0; rc == 0 && i < list.size(); ++i) {
        IdbAuditRecord r{list[i].data(), static_cast<uint32_t>(list[i].size())};
        rc = idb__audit(s, 2, status, &r);
    }
    return rc;
}

int idb_audit(int mode, int32_t* status, int length, const void* data) {
    if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_AUDIT_INTRINSIC)))
        gdebug_printf('P', 2, " mode = %d, len = %d", mode, length);
    set_intrinsic(status, mode);
    if (mode < 0 || mode > 3)
        return refuse(status, IDB_BAD_MODE);
    // Mode 3 passes the range test above but ends here with S_BAD. Raw records in mode 0 may have
    // 1024 bytes, application data in modes 1 and 2 only 512.
    if (mode == 3 || length <= 0 || data == nullptr || length > static_cast<int>(IDB_AUDIT_RECORD_MAX) ||
        (mode != 0 && length > static_cast<int>(IDB_AUDIT_APPINFO_MAX)))
        return refuse(status, S_BAD);

    char built[IDB_AUDIT_RECORD_MAX];
    IdbAuditRecord record{static_cast<const uint8_t*>(data), static_cast<uint32_t>(length)};
    if (mode != 0) {
        bool whole = false;
        // The escaped text has 1015 bytes of room, so 512 plain characters fit, but of 512 braces
        // only 507 do, at two bytes each, and the record is refused.
        std::size_t n = idb__build_appinfo_record(
            {static_cast<const char*>(data), static_cast<std::size_t>(length)}, built, &whole);
        // Escaping may double the data: a record cut to fit would tell the server something else.
        if (!whole)
            return refuse(status, S_BAD);
        record = {reinterpret_cast<const uint8_t*>(built), static_cast<uint32_t>(n)};
    }
    if (idb__init() != 0) {
        IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
        return remote_failure(status);
    }
    idb_client* c = idb__get_client(true);
    if (c == nullptr)
        return remote_failure(status);
    // The record is listed before it is sent, so it stays there for later connections even when a
    // server below fails.
    if (idb__audit_list_submit(&c->audit_list, mode, record.data, record.length) != 0) {
        IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
        return remote_failure(status);
    }
    // The newest record is last in every mode, because modes 0 and 1 leave just one in the list.
    const IdbAuditRecord stored{c->audit_list.back().data(), record.length};
    for (idb_server* s = c->servers; s != nullptr; s = s->next) {
        // A dead connection can never be used again; it only waits for its last reference to go.
        if (s->dead || !(s->capabilities & IDB_CAP_AUDIT))
            continue;
        if (idb__audit(s, mode, status, &stored) != 0)
            return -1;
    }
    return 0;
}
