// The ODBC 2 library's level values: no environment version, no O item of its own, driver
// records that keep the source path from the project root, and only the login timeout taken
// before the login (autocommit is set on a logged-in connection alone).
#include "driver/base/odbc_level.h"
#include "driver/levels/level_tables.h"

namespace vrexdrv {

const OdbcLevel kLevel = {0, nullptr, false, false, &kOdbc2Diagnostics, &kOdbc2Info};

} // namespace vrexdrv
