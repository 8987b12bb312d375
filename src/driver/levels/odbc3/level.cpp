// The ODBC 3 library's level values.
#include "driver/base/odbc_level.h"

namespace vrexdrv {

const OdbcLevel kLevel = {3, "O3DT,O3SC", true, true};

} // namespace vrexdrv
