// The C data types the driver converts values to and from (parameters, column bindings, getting
// data); every other SQL_C_ code is refused where an application names it.
//
// Threads: constant data; any thread.
#pragma once

#include <cstdint>

namespace vrexdrv {

bool IsSupportedCType(int32_t c_type);

} // namespace vrexdrv
