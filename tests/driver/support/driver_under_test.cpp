// The driver library a test binary tests, named by its build (VREX_DRIVER_PATH, VREX_DRIVER_NAME):
// compiled into each binary that uses the driver test support, never into that support itself.
#include "driver/support/odbc_setup.h"

namespace vrex_test {

const char* const kTestDriverPath = VREX_DRIVER_PATH;
const char* const kTestDriverName = VREX_DRIVER_NAME;

} // namespace vrex_test
