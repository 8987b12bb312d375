// The tables each ODBC level's build reaches through its level object: the diagnostics and the
// information answers as the level gives them. Each level's files define its own; a library links
// one level.
//
// Threads: constant data; any thread.
#pragma once

#include "driver/base/diag_table.h"
#include "driver/info/info_table.h"

namespace vrexdrv {

extern const DiagLevel kOdbc3Diagnostics;
extern const DiagLevel kOdbc2Diagnostics;
extern const InfoLevel kOdbc3Info;
extern const InfoLevel kOdbc2Info;

} // namespace vrexdrv
