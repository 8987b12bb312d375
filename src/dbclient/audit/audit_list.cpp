// The audit list of the client state.
#include "dbclient/audit/audit_list.h"

#include <new>
#include <utility>

// Stores a submitted record by copying its bytes first and building any replacement list aside;
// only then does the list change, so a failed allocation leaves it intact.
int idb__audit_list_submit(IdbAuditList* list, int mode, const uint8_t* data, uint32_t length) {
    try {
        std::vector<uint8_t> copy(data, data + length);
        if (mode == 2) {
            list->push_back(std::move(copy));
        } else {
            IdbAuditList fresh;
            fresh.push_back(std::move(copy));
            list->swap(fresh);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}
