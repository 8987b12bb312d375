// The host's report format: the columnar format without spacing lines or linear list.
#include "report/format/fdev_api.h"

namespace rpt {

FDev_API::FDev_API(DbSession* session) : FDev_FIELD(session) {
    SetFormatType(FMT_API);
}

FDev_API::~FDev_API() = default;

std::unique_ptr<FormatDev> FDev_API::Clone() const {
    return std::make_unique<FDev_API>(&Session());
}

bool FDev_API::DoBreakSpacing(DbStmt& /*stmt*/) {
    return false;
}

bool FDev_API::IsLinearList(DbStmt& /*stmt*/) {
    return false;
}

} // namespace rpt
