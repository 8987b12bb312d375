// The ODBC 3 library's level values.
#include "driver/base/odbc_level.h"
#include "driver/levels/level_tables.h"

namespace vrexdrv {

const OdbcLevel kLevel = {3, "O3DT,O3SC", true, true, &kOdbc3Diagnostics, &kOdbc3Info};

} // namespace vrexdrv
