// The ODBC 2 library's level values and identity: no environment version, no O item of its own,
// driver records that keep the source path from the project root, only the login timeout taken
// before the login (autocommit is set on a logged-in connection alone), the handle functions' own
// trace names, no "%" rule in SQLTables, attribute 1002 as described, SQLFetchScroll's own
// refusals.
#include "driver/base/odbc_level.h"
#include "driver/levels/level_tables.h"
#include "driver/levels/odbc2/identity.h"

namespace vrexdrv {

const OdbcLevel kLevel = {
    .env_version = 0,
    .o_item_prefix = nullptr,
    .record_file_base = false,
    .autocommit_before_login = false,
    .diag = &kOdbc2Diagnostics,
    .info = &kOdbc2Info,
    .handle_trace_prefix = "SQL",
    .tables_type_search_widened = false,
    .desc_type_datetime_codes = false,
    .fetch_scroll_orientation_kinds = true,
};

const char kDriverFileName[2][16] = {"vrexo64.dll", "vrexo32.dll"};
const char kSetupCaption[2][40] = {"Vrex ODBC 64 Bit Driver Setup", "Vrex ODBC 32 Bit Driver Setup"};

const VersionResource kVersionResource[2] = {
    {"Vrex ODBC Driver (64 Bit)", "vrexo64", "A.04.20", {3, 4, 20, 2}},
    {"Vrex ODBC Driver (32 Bit)", "vrexo32", "A.04.20", {3, 4, 20, 3}},
};

} // namespace vrexdrv
