// The ODBC 3 information answers: the table as it stands, masks traced in hexadecimal, and the
// ODBC 3 function bitmap.
#include "driver/levels/level_tables.h"

namespace vrexdrv {

const InfoLevel kOdbc3Info = {
    nullptr, 0, nullptr, 0, nullptr, 0, "    %s=%u", "    %s=%u", "    %s=%08x", false, true, nullptr, 0,
};

} // namespace vrexdrv
