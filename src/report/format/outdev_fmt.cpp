// The format device of an output device, made for its format type. The raw, export, DIF and form
// formats are not part of this build yet, so their types fail with "Wrong output device".

#include <memory>

#include "report/format/fdev_api.h"
#include "report/format/fdev_field.h"
#include "report/format/outdev.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/util/panic.h"

namespace rpt {

FormatDev* OutDev::FmtDev() {
    RPT_ASSERT(qsession != nullptr);
    std::unique_ptr<FormatDev> dev;
    switch (fmt_type_) {
    case FMT_FIELD:
        dev = std::make_unique<FDev_FIELD>(qsession);
        break;
    case FMT_API:
        dev = std::make_unique<FDev_API>(qsession);
        break;
    case FMT_RAW:
    case FMT_EXPORT:
    case FMT_DIF:
    case FMT_FORM:
        qsession->Err().SetFailure(42, __FILE__, __LINE__);
        qsession->Err().Add("Wrong output device");
        return nullptr;
    default:
        panic("OutDev::FmtDev()", __FILE__, __LINE__);
    }
    // A stream that already holds a finished page: the first page of this report is separated.
    if (ref_ != nullptr && ref_->UsedCount() != 0)
        dev->SetDeviceUsed(true);
    fmt_dev_ = std::move(dev);
    return fmt_dev_.get();
}

} // namespace rpt
