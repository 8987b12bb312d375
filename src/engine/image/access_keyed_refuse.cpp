// ImageDb6: the keyed access-path factories are not offered yet; each refuses with Q_SORRY.
#include <cstdio>

#include "engine/image/access.h"
#include "engine/util/qstatus.h"

namespace {

// Declines the IN, LIKE, BETWEEN and comparison paths alike: the factories ignore their arguments
// and return null, with the reason in q_info and the code in q_status, so a caller has to test the
// pointer before using the path.
VAccess* refuse_path() {
    std::snprintf(q_info, sizeof q_info, "%s", "access paths not available");
    q_status = QERR(Q_SORRY);
    return nullptr;
}

} // namespace

VAccess* ImageDb6::AddInAccess(const TableHdl&, const IdxHdl&, OptimCandidate*, int) {
    return refuse_path();
}

VAccess* ImageDb6::AddLikeAccess(const TableHdl&, const IdxHdl&, OptimCandidate*, int) {
    return refuse_path();
}

VAccess* ImageDb6::AddBetweenAccess(const TableHdl&, const IdxHdl&, OptimCandidate*, int) {
    return refuse_path();
}

VAccess* ImageDb6::AddRelAccess(const TableHdl&, const IdxHdl&, int, OptimCandidate*, int) {
    return refuse_path();
}
