// The host's report format: the columnar format for the language-runtime host, which fetches
// formatted lines, header lines and values itself instead of running the report loop; it has no
// rule lines and no SKIP or PAGE lines, and no linear list.
//
// Threads: single-threaded, like the engine.
#pragma once

#include "report/format/fdev_field.h"

namespace rpt {

class FDev_API : public FDev_FIELD {
  public:
    explicit FDev_API(DbSession* session);
    ~FDev_API() override;

    std::unique_ptr<FormatDev> Clone() const override;
    bool DoBreakSpacing(DbStmt& stmt) override;
    bool IsLinearList(DbStmt& stmt) override;
};

} // namespace rpt
