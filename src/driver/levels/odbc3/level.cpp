// The ODBC 3 library's level values and identity.
#include "driver/base/odbc_level.h"
#include "driver/levels/level_tables.h"

namespace vrexdrv {

const OdbcLevel kLevel = {3,           "O3DT,O3SC", true, true, &kOdbc3Diagnostics,
                          &kOdbc3Info, "vrex_",     true, true, false};

const char kDriverFileName[2][16] = {"vrex3o64.dll", "vrex3o32.dll"};
const char kSetupCaption[2][40] = {"Vrex ODBC3 64 Bit Driver Setup", "Vrex ODBC3 32 Bit Driver Setup"};

} // namespace vrexdrv
