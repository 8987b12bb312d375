// The session-wide formats (catalog requests keep their formats here for later statements).

#include "report/format/format_core.h"
#include "report/odbc/session.h"

namespace rpt {

void FormatVectorDelete::operator()(FormatVector* formats) const {
    delete formats;
}

FormatVector& DbSession::Formats() {
    if (!formats_)
        formats_.reset(new FormatVector());
    return *formats_;
}

} // namespace rpt
