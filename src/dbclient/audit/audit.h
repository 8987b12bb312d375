// Audit records sent to the database servers: idb_audit submits a record (mode 0 as it is, modes
// 1 and 2 as "appinfo{...}"), keeps it in the client's audit list and sends it to every connected
// server with the audit capability; a connection that joins later first gets the default record
// with mode 0 and then every listed record with mode 2.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"
#include "dbproto/conditions.h"

struct idb_server;
struct IdbAuditRecord;

// Sends one record to one connection (request 3/20). Returns 0, the server's condition, or -1.
int idb__audit(idb_server* server, int mode, int32_t* status, const IdbAuditRecord* record);

// The audit records of a connection that joins: the default record (mode 0), then the listed
// records (mode 2). 0, or the first failure.
int idb__replay_audit(idb_server* server, int32_t* status);

// The default record of this process, built on first use.
const IdbAuditRecord& idb__default_audit_record();
