// The O item an ODBC 3 login sends without an options text: the ODBC 3 date types and schema.
#include "driver/connect/login_bytes.h"

namespace vrex_test {

const char* const kLevelLoginOptions = "O3DT,O3SC";

} // namespace vrex_test
