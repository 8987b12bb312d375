// The format device of an output device, made for its format type; a form device gets the
// device's form name as the path of its form file.

#include <memory>

#include "report/format/fdev_api.h"
#include "report/format/fdev_field.h"
#include "report/format/fdev_form.h"
#include "report/format/fdev_raw.h"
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
        dev = std::make_unique<FDev_RAW>(qsession);
        break;
    case FMT_EXPORT:
        dev = std::make_unique<FDev_EXPORT>(qsession);
        break;
    case FMT_DIF:
        dev = std::make_unique<FDev_DIF>(qsession);
        break;
    case FMT_FORM: {
        if (FormName() == nullptr)
            panic("form_name", __FILE__, __LINE__);
        auto form = std::make_unique<FDev_FORM>(qsession);
        form->SetPath(FormName());
        dev = std::move(form);
        break;
    }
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
