// An ODBC 2 login without an options text sends no O item.
#include "driver/connect/login_bytes.h"

namespace vrex_test {

const char* const kLevelLoginOptions = "";

} // namespace vrex_test
