// The audit list of the client state: the records an application submitted, in submission
// order, kept so that they can be sent again to database servers connected later.
//
// Threads: one thread uses the library; the list belongs to the client state.
#pragma once

#include <cstdint>
#include <vector>

using IdbAuditList = std::vector<std::vector<uint8_t>>;

// Modes 0 and 1 replace the list with a copy of the record; mode 2 appends one. Returns 0, or -1
// when memory is short (the list is then unchanged).
int idb__audit_list_submit(IdbAuditList* list, int mode, const uint8_t* data, uint32_t length);
