// The ODBC 3 library's level values and identity.
#include "driver/base/odbc_level.h"
#include "driver/levels/level_tables.h"

namespace vrexdrv {

// Holds the constants that make a library the ODBC 3 one, with kLevel leading to its diagnostics
// and information tables.
const OdbcLevel kLevel = {
    .env_version = 3,
    .o_item_prefix = "O3DT,O3SC",
    .record_file_base = true,
    .autocommit_before_login = true,
    .diag = &kOdbc3Diagnostics,
    .info = &kOdbc3Info,
    .handle_trace_prefix = "vrex_",
    .tables_type_search_widened = true,
    .desc_type_datetime_codes = true,
    .fetch_scroll_orientation_kinds = false,
};

// Index 0 is the 64-bit name, 1 the 32-bit; each has room for 15 characters.
const char kDriverFileName[2][16] = {"vrex3o64.dll", "vrex3o32.dll"};
const char kSetupCaption[2][40] = {"Vrex ODBC3 64 Bit Driver Setup", "Vrex ODBC3 32 Bit Driver Setup"};

} // namespace vrexdrv
