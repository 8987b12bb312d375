// The ODBC 3 diagnostics: the table's rows as they stand.
#include "driver/levels/level_tables.h"

namespace vrexdrv {

const DiagLevel kOdbc3Diagnostics = {
    nullptr, 0, nullptr, 0, "ErrorData::Setup: ", " Source=%d, Codes=%d, State=%s, Text=%s, Origin=%s:%d",
};

} // namespace vrexdrv
