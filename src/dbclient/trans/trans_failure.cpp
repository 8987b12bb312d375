// Saved failure records of the transaction loops (see trans_failure.h).
#include "dbclient/trans/trans_failure.h"

#include <cstring>

#include "dbclient/conn/remote_status.h"

void IdbTxFailure::save() {
    saved_ = true;
    last_status_ = idb__last_status;
    last_subcode_ = idb__last_subcode;
    module_ = idb__last_module();
    line_ = idb__last_line();
}

void IdbTxFailure::keep_first(int rc, const int32_t* status) {
    if (saved_)
        return;
    save();
    rc_ = rc;
    has_status_ = true;
    std::memcpy(status_, status, sizeof status_);
}

void IdbTxFailure::restore(int32_t* status) const {
    if (!saved_)
        return;
    if (idb__last_module() != module_ || idb__last_line() != line_ || idb__last_subcode != last_subcode_) {
        // Only the recording call sets module and line; it traces the restored record once more.
        idb__record_failure(last_status_, last_subcode_, module_, line_);
    }
    idb__last_status = last_status_;
    idb__last_subcode = last_subcode_;
    if (status && has_status_)
        std::memcpy(status, status_, sizeof status_);
}
