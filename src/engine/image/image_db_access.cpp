// ImageDb6's access paths: not offered by this binding yet. Every request to create or drive one
// is refused with Q_SORRY, and no index, key or chain is announced to the optimiser.
#include <cstdio>

#include "engine/image/image_db.h"
#include "engine/util/qstatus.h"

namespace {

int refuse() {
    std::snprintf(q_info, sizeof q_info, "%s", "access paths not available");
    q_status = QERR(Q_SORRY);
    return Q_SORRY;
}

VAccess* refuse_path() {
    refuse();
    return nullptr;
}

} // namespace

int ImageDb6::StartAccess(VAccess*) {
    return refuse();
}

int ImageDb6::FetchAccess(VAccess*, FieldList*) {
    return refuse();
}

int ImageDb6::InitAccess(VAccess*, FieldList*) {
    return refuse();
}

void ImageDb6::ResetAccess(VAccess*) {}

void* ImageDb6::GetAccess(VAccess*) {
    return nullptr;
}

int ImageDb6::GetIndexRef(const OptimKeyInfo&, IndexRef*) {
    return 0;
}

VAccess* ImageDb6::AddSeqAccess(const TableHdl&, const IdxHdl&, int) {
    return refuse_path();
}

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

VAccess* ImageDb6::AddFtsAccess(const TableHdl&, const IdxHdl&, std::unique_ptr<FtsExprList>&&, int) {
    return refuse_path();
}
